#pragma once

// The GL entry points of this build's profile: desktop OpenGL 3.3 core, or OpenGL ES 3.0
// (DINOHUNT_GLES). The renderer uses only calls that both profiles have.
#ifdef DINOHUNT_GLES
#include <GLES3/gl3.h>
#else
#include <GL/gl.h>
#include <GL/glext.h>
#endif
