// Looks: whole scenes shipped beside velmara (looks/NAME.vms) that a render can start from.
#pragma once

#include <string>
#include <vector>

// The looks installed beside velmara, by name, sorted.
std::vector<std::string> LookNames();
// The scene file of a look by its name (case ignored); an unknown name fails with the
// nearest names and the list.
std::string LookScene(const std::string& name);
