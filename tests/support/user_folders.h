#pragma once

// Points the user's data and configuration folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME) at
// "data" and "config" in a test's scratch folder for as long as it lives, so a program
// the test runs keeps its spool and reads its conf.ini there.

#include <cstdlib>

#include "support/temp_dir.h"

namespace tavo::testing_support {

class ScratchUserFolders {
  public:
    explicit ScratchUserFolders(const TempDir& dir) {
        setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    }
    ~ScratchUserFolders() {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }
    ScratchUserFolders(const ScratchUserFolders&) = delete;
    ScratchUserFolders& operator=(const ScratchUserFolders&) = delete;
};

}  // namespace tavo::testing_support
