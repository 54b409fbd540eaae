/*
 * Computes the status bar's figures from the sample count, the target and steady-clock times, then
 * draws them in a side bar at the bottom of the main viewport. status_figures depends only on its
 * arguments. draw_status_bar reads the shared state and the steady clock once per frame and passes
 * them in.
 */
#include "gui/status_bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>

#include "gui/render_worker.h"

StatusFigures status_figures(int32_t done, int32_t target, int64_t now_ns, int64_t start_ns,
                             int64_t last_pass_ns) {
    StatusFigures s;
    s.done = done;
    s.target = target;
    // Bounds of the current power-of-two interval, in 64 bits so that a count
    // at 2^30 or above does not overflow its upper bound.
    int64_t low = 0;
    int64_t high = 1;
    int32_t next_level = 0;
    // done = 12 gives k = 3, an interval from 8 to 16, a fraction of 4/8 = 0.5 and the label "->
    // SL 4". done = 0 keeps the interval from 0 to 1 and the label "-> SL 0".
    if (done > 0) {
        const int32_t k = floor_log2(done);
        low = int64_t(1) << k;
        high = int64_t(1) << (k + 1);
        next_level = k + 1;
    }
    const bool rendering = done < target;
    s.fraction = rendering ? static_cast<float>(done - low) / static_cast<float>(high - low) : 1.0f;
    s.label = rendering ? "-> SL " + std::to_string(next_level) : "done";

    int64_t until = now_ns;
    // Once the target is reached, the time stops at the last pass. A last pass stamped before the
    // start falls back to now.
    if (!rendering) until = last_pass_ns < start_ns ? now_ns : last_pass_ns;
    // A start of 0 means no render has begun yet, so the elapsed time shows 0.
    s.elapsed_s = start_ns > 0 ? (until - start_ns) / 1e9 : 0.0;

    s.next_known = done > 0 && rendering;
    // Assumes a steady rate: 12 samples in 6 s is 0.5 s each, so the 4 samples left to 16 take 2
    // s.
    if (s.next_known && s.elapsed_s > 0.0) s.next_in_s = (high - done) * (s.elapsed_s / done);
    return s;
}

void draw_status_bar(const RenderState& state, float font_size, ImGuiViewport* viewport) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const StatusFigures s = status_figures(state.spp_done, state.target_spp, now, state.start_ns,
                                           state.last_pass_ns);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Whole pixels: the bar's position is cut to whole pixels, and a part
    // pixel of height would leave the main window's bottom row bare.
    const float height = std::ceil(2.0f * style.FramePadding.y + ImGui::GetFontSize() +
                                   style.ItemSpacing.y + 0.2f * font_size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    if (ImGui::BeginViewportSideBar("##StatusBar", viewport, ImGuiDir_Down, height, flags)) {
        ImGui::Text("%d / %d spp", s.done, s.target);
        ImGui::SameLine();
        ImGui::ProgressBar(s.fraction, ImVec2(12.0f * font_size, 0.0f), s.label.c_str());
        ImGui::SameLine();
        if (s.next_known) ImGui::Text("next in %.1fs", s.next_in_s);
        else ImGui::TextUnformatted("next: --");
        ImGui::SameLine();
        ImGui::Text("  |  %.1f MSamples/s  |  elapsed %.1fs", double(state.msamples_per_s),
                    s.elapsed_s);
    }
    // Called whether or not the side bar began, as ImGui requires of every Begin-style call.
    ImGui::End();
}
