// The ball game: input polling, the camera keys and the rules, one step per frame.
#pragma once

#include <cstdint>

#include "scene/math.h"

struct GameState {
    float ballX;  // along the course, 0 to 15
    float ballY;
    int32_t jumpFrameCount;
    bool isJumping;
    bool wasHit;       // touched a box during this run
    bool jumpLatched;  // a jump started and its buttons were not let go since
    float fade;        // 1 for a fresh run, falling once the run is hit
};

extern GameState g_gameState;

// Advances the game by one frame and yields the ball's draw position.
Vector3 UpdateGame();
