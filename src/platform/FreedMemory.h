#pragma once

// Gives the heap memory the program has freed back to the system. The allocator
// keeps freed pages for reuse; a program that runs for weeks and has passed a
// busy moment (a burst, a large trace batch) would otherwise keep that peak for
// good. Cheap enough to call every few seconds; does nothing where the C library
// offers no such call.
void returnFreedMemory();
