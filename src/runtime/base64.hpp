// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) written
// straight into a new text object.
#pragma once
#include "ref.hpp"

namespace rt {

// The Base64 text of `size` bytes at `data`; nullptr with an exception set.
inline PyObject* base64_text(const unsigned char* data, Py_ssize_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (size > (PY_SSIZE_T_MAX / 4) * 3 - 3) return PyErr_NoMemory();
    const Py_ssize_t length = (size + 2) / 3 * 4;
    PyObject* text = PyUnicode_New(length, 127);
    if (!text) return nullptr;
    Py_UCS1* out = PyUnicode_1BYTE_DATA(text);
    Py_ssize_t i = 0;
    for (; i + 2 < size; i += 3) {
        const unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        *out++ = alphabet[v >> 18];
        *out++ = alphabet[v >> 12 & 63];
        *out++ = alphabet[v >> 6 & 63];
        *out++ = alphabet[v & 63];
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const unsigned v = unsigned(data[i]) << 16 | (two ? unsigned(data[i + 1]) << 8 : 0u);
        *out++ = alphabet[v >> 18];
        *out++ = alphabet[v >> 12 & 63];
        *out++ = two ? alphabet[v >> 6 & 63] : '=';
        *out++ = '=';
    }
    return text;
}

}  // namespace rt
