#pragma once
// The frame library's one log family. Frames log straight to the Android log
// under "KivFrame", never to the host log: the framework reads these lines
// next to its own. Every line starts with the operation (the enclosing
// function, so an operation logs from a function of its own name) and the
// source line. A line the Android log would not keep is not formatted.
#include "platform/android/Android.h"

#define KIV_FRAME_TAG "KivFrame"

#define KIV_FRAME_LOG(priority, fmt, ...) KIV_FRAME_LOG_AS(priority, __func__, fmt, ##__VA_ARGS__)

// For helpers that report on behalf of the operation that called them.
#define KIV_FRAME_LOG_AS(priority, operation, fmt, ...)                                                      \
    do {                                                                                                     \
        if (__android_log_is_loggable(priority, KIV_FRAME_TAG, ANDROID_LOG_VERBOSE) != 0) {                  \
            (void)__android_log_print(priority, KIV_FRAME_TAG, "%s<%d>: " fmt, operation, __LINE__,          \
                                      ##__VA_ARGS__);                                                        \
        }                                                                                                    \
    } while (0)

#define KIV_FRAME_LOGE(fmt, ...) KIV_FRAME_LOG(ANDROID_LOG_ERROR, fmt, ##__VA_ARGS__)
#define KIV_FRAME_LOGI(fmt, ...) KIV_FRAME_LOG(ANDROID_LOG_INFO, fmt, ##__VA_ARGS__)
#define KIV_FRAME_LOGD(fmt, ...) KIV_FRAME_LOG(ANDROID_LOG_DEBUG, fmt, ##__VA_ARGS__)

// Frame-control lines carry the operation name a second time after the marker.
#define KIV_FRAME_CTRL_LOG(fmt, ...) KIV_FRAME_LOGD("FRAME_CTRL: %s: " fmt, __func__, ##__VA_ARGS__)
