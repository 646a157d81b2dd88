#pragma once

#include <string>

// What the terminal shows for a picture that carries no text: a short name
// a person understands, by the picture's name (with or without ".png").
// Pictures that only decorate, or that sit beside a text saying the same,
// have none and stay blank.
std::string pictureLabel(const std::string& picture);
