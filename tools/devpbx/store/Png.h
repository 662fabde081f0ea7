#pragma once

#include <QByteArray>

namespace corvane::devpbx {

struct PngOptions {
    int width = 320;
    int height = 240;
    quint32 topColor = 0x0066ff;    // 0xRRGGBB
    quint32 bottomColor = 0x00b8d4;
};

// A small RGB PNG with a vertical gradient, made without a GUI library.
QByteArray makeGradientPng(const PngOptions &options);

} // namespace corvane::devpbx
