// The program's frame drawn with SDL2's 2D renderer instead of raylib, as a user would
// write it: the default (accelerated) renderer, frames paced on absolute deadlines. What
// the same picture costs on the stack a user might pick instead.
#include "bench/frame_deadline.hpp"

#include <SDL.h>
#include <cstdio>

int main(int /*argc*/, char** /*argv*/)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl2-square: %s\n", SDL_GetError());
        return 1;
    }
    // OpenGL from the start: otherwise the renderer replaces the window with one that can
    // draw with it, and the benchmark may already be watching the first.
    SDL_Window* window = SDL_CreateWindow("Hello, raylib", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                                          SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (renderer == nullptr) {
        std::fprintf(stderr, "sdl2-square: %s\n", SDL_GetError());
        return 1;
    }
    unsigned x = 400;
    unsigned y = 300;
    long long deadline = 0;
    for (bool running = true; running;) {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        if (keys[SDL_SCANCODE_W] != 0) {
            y -= 10;
        } else if (keys[SDL_SCANCODE_S] != 0) {
            y += 10;
        } else if (keys[SDL_SCANCODE_A] != 0) {
            x -= 10;
        } else if (keys[SDL_SCANCODE_D] != 0) {
            x += 10;
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
        const SDL_Rect square{.x = static_cast<int>(x), .y = static_cast<int>(y), .w = 100, .h = 100};
        SDL_RenderFillRect(renderer, &square);
        SDL_RenderPresent(renderer);
        bench::wait_for_next_frame(deadline);
        for (SDL_Event event; SDL_PollEvent(&event) != 0;) {
            if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                running = false;
            }
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
