// The page of velmara serve (web/index.html, embedded at build time).
#pragma once

extern const char kServePage[];
