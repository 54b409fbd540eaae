#pragma once
// Small scene files for the desktop program's tests, written into a fresh
// temporary folder: a one-layer Mandelbrot set whose formula is embedded in
// the scene, a file without any layer, one with a malformed number, one
// whose parameter value the kernel compiler refuses and one whose colouring
// file is missing.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class SceneFiles {
public:
    SceneFiles() {
        dir_ = std::filesystem::temp_directory_path() / ("lumarin-scenes-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~SceneFiles() { std::filesystem::remove_all(dir_); }
    SceneFiles(const SceneFiles&) = delete;
    SceneFiles& operator=(const SceneFiles&) = delete;

    // A Mandelbrot scene of `width` x `height` with `maxiter` iterations.
    std::string mandelbrot(int width, int height, int maxiter = 50, const std::string& name = "mini.upr") {
        return write(name,
                     "Mini {\n"
                     "fractal:\n"
                     "  width=" + std::to_string(width) + " height=" + std::to_string(height) + "\n"
                     "layer:\n"
                     "  opacity=100\n"
                     "mapping:\n"
                     "  center=-0.5/0 magn=1\n"
                     "formula:\n"
                     "  maxiter=" + std::to_string(maxiter) + " filename=\"mini.ufm\" entry=\"Mandel\"\n"
                     "outside:\n"
                     "  transfer=linear\n"
                     "gradient:\n"
                     "  smooth=no index=0 color=255 index=200 color=65280\n"
                     "}\n"
                     "mini.ufm:Mandel {\n"
                     "init:\n"
                     "  z = 0\n"
                     "loop:\n"
                     "  z = z*z + #pixel\n"
                     "bailout:\n"
                     "  |z| < 4\n"
                     "}\n");
    }
    // A parameter entry without any layer.
    std::string without_layers() { return write("empty.upr", "Nothing {\nfractal:\n  width=64\n}\n"); }
    // A layer whose iteration limit is not a number.
    std::string malformed() {
        return write("bad.upr", "Bad {\nlayer:\n  opacity=100\nformula:\n  maxiter=abc\n}\n");
    }
    // A layer whose bailout parameter carries program text instead of a number.
    std::string hostile() {
        return write("hostile.upr",
                     "Hostile {\nfractal:\n  width=16 height=16\nlayer:\nformula:\n"
                     "  filename=\"hostile.ufm\" entry=\"Mandel\" p_bailout=\"4+*(__global volatile int*)0\"\n}\n"
                     "hostile.ufm:Mandel {\ninit:\n  z = 0\nloop:\n  z = z*z + #pixel\nbailout:\n"
                     "  |z| < @bailout\n}\n");
    }
    // A one-layer Mandelbrot scene whose outside colouring names a file that
    // is not there.
    std::string missing_coloring() {
        return write("uncoloured.upr",
                     "Lost {\nlayer:\nformula:\n  filename=\"mini.ufm\" entry=\"Mandel\"\n"
                     "outside:\n  filename=\"gone.ucl\" entry=\"Basic\"\n}\n"
                     "mini.ufm:Mandel {\ninit:\n  z = 0\nloop:\n  z = z*z + #pixel\nbailout:\n  |z| < 4\n}\n");
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path(name);
    }

    std::filesystem::path dir_;
};
