/*
 * Splits the SDL event stream into frames. Each frame changes each key and mouse button at most
 * once and never mixes pointer motion with a button change. The caller resets the record with
 * start_frame_input, asks waits_for_next_frame about each event and passes those that need not
 * wait to take_frame_input. After the backend's new frame, it hands the result to
 * give_pointer_to_imgui.
 */
#include "gui/frame_input.h"

#include <imgui.h>

namespace {

uint32_t button_bit(uint8_t button) {
    // SDL numbers the left button 1, so it maps to bit 2. Buttons 32 and above get no bit and are
    // never tracked.
    return button < 32 ? uint32_t(1) << button : 0;
}

}  // namespace

void start_frame_input(FrameInput& input) {
    input.changed_keys.clear();
    input.changed_buttons = 0;
    input.pointer_moved = false;
    input.pointer_placed = false;
}

bool waits_for_next_frame(const FrameInput& input, const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A held key's repeats change nothing.
        return event.key.repeat == 0 && input.changed_keys.count(event.key.keysym.scancode) > 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // A left press after a right release in one frame still fits. A second change of the same
        // button, or any change after motion, waits.
        return input.pointer_moved || (input.changed_buttons & button_bit(event.button.button)) != 0;
    case SDL_MOUSEMOTION:
        return input.changed_buttons != 0;
    default:
        return false;
    }
}

void take_frame_input(FrameInput& input, const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Repeats are not recorded, matching waits_for_next_frame, which lets them through.
        if (event.key.repeat == 0) input.changed_keys.insert(event.key.keysym.scancode);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const uint32_t bit = button_bit(event.button.button);
        input.changed_buttons |= bit;
        if (event.type == SDL_MOUSEBUTTONDOWN)
            input.buttons_down |= bit;
        else
            input.buttons_down &= ~bit;
        // A button event carries its own position, so Dear ImGui sees the click where it happened
        // even without motion.
        input.pointer_placed = true;
        input.pointer_x = event.button.x;
        input.pointer_y = event.button.y;
        break;
    }
    case SDL_MOUSEMOTION:
        input.pointer_moved = true;
        input.pointer_placed = true;
        input.pointer_x = event.motion.x;
        input.pointer_y = event.motion.y;
        break;
    default:
        break;
    }
}

void give_pointer_to_imgui(const FrameInput& input) {
    ImGuiIO& io = ImGui::GetIO();
    // Without a mouse event this frame, MousePos stays as the backend set it.
    if (input.pointer_placed)
        io.MousePos = ImVec2(static_cast<float>(input.pointer_x), static_cast<float>(input.pointer_y));
    // The backend asks SDL whether a button is down now, which may be ahead
    // of the events taken so far; SDL itself follows the same events.
    // Dear ImGui's buttons 0, 1 and 2, in its order.
    const uint8_t buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = (input.buttons_down & button_bit(buttons[i])) != 0;
}
