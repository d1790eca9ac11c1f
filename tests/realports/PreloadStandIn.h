#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

/** Makes sure the ALSA sequencer stand-in (SNAPWELL_SEQ_STAND_IN) is preloaded into
    this process: a process started without it starts itself again with LD_PRELOAD
    set, so that it runs the same from ctest, a shell or a debugger. Returns false
    when it cannot be loaded; never returns after a successful restart. */
inline bool preloadSequencerStandIn (char** argv)
{
    if (dlsym (RTLD_DEFAULT, "snapwell_seq_set_sysex_chunk") != nullptr)
        return true;

    if (std::getenv ("SNAPWELL_SEQ_STAND_IN_TRIED") == nullptr)
    {
        setenv ("SNAPWELL_SEQ_STAND_IN_TRIED", "1", 1);
        setenv ("LD_PRELOAD", SNAPWELL_SEQ_STAND_IN, 1);
        execv ("/proc/self/exe", argv);
    }

    std::fprintf (stderr, "The ALSA sequencer stand-in could not be preloaded (%s)\n", SNAPWELL_SEQ_STAND_IN);
    return false;
}
