// The words the scenes and the test of our patches say to each other (the scene program
// writes them, the tests read them): C, for both.
#pragma once

// After a scene's name in the list (scenes --list): it also calls OpenGL directly; it needs
// keys tapped; it opens windows of its own.
#define SCENES_RAW " raw"
#define SCENES_KEY " key"
#define SCENES_ALONE " alone"

// A scene's Nth request for keys, on standard output: "tap N KEYSYM...", by their X names.
#define SCENES_TAP "tap"
// The file the test makes in the scene's working directory once it has tapped them, with N.
#define SCENES_TAPPED "tapped-"
