#pragma once

// conf.ini is upper-cased as a whole, so the screenshot folder it names arrives in
// capitals. On a file system that tells letter case apart the folder is found by
// matching each part of the path without regard to case.

#include <string>

namespace tavo::settings {

// `path` with each folder that exists in another letter case spelled as it really is:
// "/HOME/ANNA/SHOTS/tavo_1.bmp" becomes "/home/anna/Shots/tavo_1.bmp" when those folders
// exist. The last part (the file's own name) is kept as it is, and so is everything from
// the first folder that matches nothing. A folder that exists as written is kept,
// even when other spellings exist too; among other spellings alone, the first in byte
// order is taken. Only folders match: a file of the same name does not.
std::string MatchFoldersIgnoringCase(const std::string& path);

}  // namespace tavo::settings
