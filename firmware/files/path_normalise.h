// The one rule for turning a drive path into its absolute, normalised form,
// used by every drive that keeps a current folder (the card, NET:, the Python
// drive objects).
#pragma once
#include <cstddef>

// Joins path to folder (unless path begins with '/'), drops empty and "."
// components and lets ".." climb, never above the top; the result begins with
// '/' and has no trailing '/'. out holds max_length + 1 bytes. False when the
// joined text is longer than 255 characters or the result longer than
// max_length (a path may pass through a longer form on its way, as in
// "long/../x").
bool path_normalise(const char* folder, const char* path, char* out, size_t max_length);
