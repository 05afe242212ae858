#pragma once

// The text that the bridge prints as Claude Code's status line.

#include <string>

#include <nlohmann/json.hpp>

// The payload's "model"."display_name" and "ctx N%" from "context_window"."used_percentage"
// (rounded half away from zero), joined by " · "; each part only when its value has the
// right type, and the ctx part also left out when the rounded number is not finite or does
// not fit a signed 64-bit integer. Empty with neither part. No trailing newline.
std::string statusLineText(const nlohmann::json& payload);
