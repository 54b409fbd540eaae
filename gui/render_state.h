#pragma once
// The records that the desktop program's main thread and its render thread
// share, and the values behind the controls.
//
// Locking rules: each of the four mutexes guards only the fields listed beside
// it, is held only while data is copied in or out, and is never held together
// with another of them or across a call into the engine or the scene loader.
// A flag that announces data (scene_loaded, image_ready, error_flag) is set
// after the data is stored. Atomics use the default sequentially consistent
// order.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "scene/scene.h"

struct SDL_Window;

struct RenderState {
    std::mutex config_mutex;
    Scene config;                           // config_mutex: what the next restart renders
    std::string device_name;                // config_mutex: requested device, "" = automatic
    std::atomic<bool> scene_loaded{false};  // written under config_mutex; never cleared

    std::mutex imaging_mutex;
    float exposure = 1.0f;  // imaging_mutex: linear gain
    float contrast = 1.0f;  // imaging_mutex

    std::atomic<bool> quit{false};       // set once at exit
    std::atomic<bool> restart{false};    // reset the engine with config
    std::atomic<bool> retonemap{false};  // a new picture is wanted without new samples

    std::mutex image_mutex;
    std::vector<uint8_t> pixels;  // image_mutex: last published RGBA8 picture, rows top first
    int32_t image_width = 0;      // image_mutex
    int32_t image_height = 0;     // image_mutex
    std::atomic<bool> image_ready{false};  // published, not yet taken by the main thread

    std::atomic<int32_t> spp_done{0};    // samples per pixel since the last successful restart
    std::atomic<int32_t> target_spp{1};  // 2^sampling level

    std::atomic<bool> error_flag{false};  // an error message waits to be shown
    std::mutex error_mutex;
    std::string error_message;  // error_mutex

    std::atomic<int64_t> start_ns{0};      // steady clock at the last successful restart
    std::atomic<int64_t> last_pass_ns{0};  // steady clock at the end of the last pass
    std::atomic<float> msamples_per_s{0.0f};  // average since the restart, millions per second
};

// The main thread's values behind the controls.
struct UiSettings {
    int32_t width = 800;
    int32_t height = 600;
    int32_t sampling_level = 4;         // log2 of the target samples per pixel
    int32_t samples_per_pass_log2 = 0;  // log2 of the samples per pixel of one pass
    int32_t tile_size_log2 = 6;
    int32_t precision = 0;              // 0 single, 1 double
    std::string device_name;            // "" = automatic
    float exposure = 1.0f;              // linear gain; the controls show log2 of it (EV)
    float contrast = 1.0f;
    float zoom = 1.0f;                  // display zoom of the picture
    bool reset_scroll = true;           // scroll the picture to its top-left corner next frame
    std::vector<std::string> scene_warnings;  // what loading the opened scene passed over, printable
};

// What open_scene needs from the main thread.
struct AppContext {
    UiSettings& ui;
    RenderState& render_state;
    SDL_Window*& window;  // the variable that holds the main window (may hold nullptr)
};
