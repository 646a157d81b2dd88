#!/bin/sh
# scripts/unity-collisions on a small tree: what a unity batch would let one
# file see of another is found, and settled by leaving a file out.
# Usage: unity_collisions.sh SOURCE_DIR PYTHON
src="$1"
python="${2:-python3}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/src/lib/ui" "$T/cmake"
# Overloads by accident: the same file-local name, other parameters.
printf 'namespace lib {\nnamespace {\nint scale(int v) { return v * 2; }\n}\nint a() { return scale(1); }\n}\n' >"$T/src/lib/a.cpp"
printf 'namespace lib {\nnamespace {\ndouble scale(double v) { return v / 2; }\n}\ndouble b() { return scale(1.0); }\n}\n' >"$T/src/lib/b.cpp"
# A static function and a call elsewhere to a function of that name.
printf 'static bool fail(const char* why) { return why; }\nbool c() { return fail("c"); }\n' >"$T/src/lib/c.cpp"
printf '#include "lib/ui/Hud.h"\nbool fail(int code);\nbool d() { return fail(1) && lib::ui::place(2); }\n' >"$T/src/lib/d.cpp"
# A using-directive that reaches a call in a file without it.
printf 'namespace lib::ui {\nbool place(int x);\n}\n' >"$T/src/lib/ui/Hud.h"
printf '#include "lib/ui/Hud.h"\nusing namespace lib::ui;\nbool e() { return place(1); }\n' >"$T/src/lib/e.cpp"
printf 'bool place(long x) { return x; }\nbool f() { return place(1); }\n' >"$T/src/lib/f.cpp"
# A macro defined in one file and named in another.
printf '#define LIMIT 3\nint g() { return LIMIT; }\n' >"$T/src/lib/g.cpp"
printf 'int h(int LIMIT) { return LIMIT; }\n' >"$T/src/lib/h.cpp"
printf 'set(QN_UNITY_SKIP\n)\n' >"$T/cmake/Unity.cmake"
"$python" "$src/scripts/unity-collisions" --check --root "$T"
echo "check=$?"
"$python" "$src/scripts/unity-collisions" --suggest --root "$T" >"$T/suggested"
{ echo 'set(QN_UNITY_SKIP'; sed 's/$/  # from --suggest/' "$T/suggested"; echo ')'; } >"$T/cmake/Unity.cmake"
echo "left out: $(tr '\n' ' ' <"$T/suggested")"
"$python" "$src/scripts/unity-collisions" --check --root "$T"
echo "check=$?"
