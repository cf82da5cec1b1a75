// Compiled only so its target builds the shared precompiled header the other targets reuse.
