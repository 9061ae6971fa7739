#pragma once

// The desktop program: the application object that runs the hidden main window until Exit,
// the end of the desktop session or a termination signal, and saves every note on the way out.
class CQuillpostApp
{
public:
    static int run(int argc, char* argv[]);
};
