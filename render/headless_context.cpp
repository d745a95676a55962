// Headless OpenGL context (EGL, surfaceless).
