#!/bin/sh
# scripts/setup for a user who is not root, on a machine without sudo and
# with packages missing: it says what to run instead and fails.
# Usage: setup_without_sudo.sh SOURCE_DIR
src="$1"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir "$T/bin"
# Only what the script needs is on the PATH: no sudo, an ordinary user,
# and no package installed.
for tool in bash grep; do ln -s "$(command -v $tool)" "$T/bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' >"$T/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$T/bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get ran" >&2\nexit 0\n' >"$T/bin/apt-get"
chmod +x "$T/bin/id" "$T/bin/dpkg-query" "$T/bin/apt-get"
PATH="$T/bin" "$(command -v bash)" "$src/scripts/setup" 2>&1
echo "exit=$?"
