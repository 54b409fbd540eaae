#pragma once
// Which input events a frame takes. This Dear ImGui reads whether each key
// and mouse button is down, and where the pointer is, once per frame: of a
// press and a release handled in one frame it sees neither (an Enter typed
// into a field is lost), and of two clicks in one frame (on File, then on
// Quit, while a long save held the frame) it sees one, wherever the pointer
// is by then. So a frame takes at most one change of each key and mouse
// button, no pointer motion after a button changed and no button change
// after the pointer moved: the event that breaks this waits for the next
// frame, and the events after it wait behind it. Dear ImGui is then given
// the pointer's place and buttons as the frame's own events left them.

#include <SDL.h>

#include <cstdint>
#include <set>

struct FrameInput {
    std::set<int32_t> changed_keys;  // scancodes pressed or released in this frame
    uint32_t changed_buttons = 0;    // bit 1 << SDL button number, pressed or released in this frame
    bool pointer_moved = false;      // the pointer moved in this frame
    bool pointer_placed = false;     // a mouse event of this frame told where the pointer is
    int32_t pointer_x = 0;           // there, in window coordinates
    int32_t pointer_y = 0;
    uint32_t buttons_down = 0;       // bit 1 << SDL button number, as the events taken so far left them
};

// Forgets what the last frame changed; the buttons held stay.
void start_frame_input(FrameInput& input);

// Whether `event` has to wait for the next frame (see above).
bool waits_for_next_frame(const FrameInput& input, const SDL_Event& event);

// Counts `event` as taken in this frame.
void take_frame_input(FrameInput& input, const SDL_Event& event);

// After the platform backend's new frame, before Dear ImGui's: the buttons
// as the events taken so far left them, and the pointer's place where this
// frame's events told it.
void give_pointer_to_imgui(const FrameInput& input);
