#pragma once
// The Standard MIDI File codec: a streaming reader that reports the header, track boundaries and events
// to hooks, and a writer that pulls each track's events from a track hook and back-patches the track
// lengths. The hook table is process-wide: one read or write at a time in the whole process.
//
// The reader treats its input as untrusted: it never reads past the end of the input, ends the reading
// at the first exhausted input (no hook runs after it), never reads an event's data past its track chunk
// and gives missing fields of short meta events as 0.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstdio>
#include <mutex>

// Reader hooks. A null event hook means the caller takes no interest in that event.
extern int32 (*Mf_getc)();
extern void (*Mf_error)(const char* message);
extern void (*Mf_header)(int32 format, int32 trackCount, int32 division);
extern void (*Mf_trackstart)();
extern void (*Mf_trackend)();
extern void (*Mf_noteon)(int32 channel, int32 key, int32 velocity);
extern void (*Mf_noteoff)(int32 channel, int32 key, int32 velocity);
extern void (*Mf_keypressure)(int32 channel, int32 key, int32 pressure);
extern void (*Mf_controller)(int32 channel, int32 controller, int32 value);
extern void (*Mf_pitchbend)(int32 channel, int32 lsb, int32 msb);
extern void (*Mf_program)(int32 channel, int32 program);
extern void (*Mf_chanpressure)(int32 channel, int32 pressure);
extern void (*Mf_sysex)(int32 length, uint8* data);
extern void (*Mf_escape)(int32 length, uint8* data);
extern void (*Mf_othermeta)(int32 type, int32 length, uint8* data);
extern void (*Mf_seqnumber)(int32 number);
extern void (*Mf_endoftrack)();
extern void (*Mf_smpteoffset)(int32 hours, int32 minutes, int32 seconds, int32 frames,
                              int32 fractionalFrames);
extern void (*Mf_tempo)(int32 microsecondsPerQuarter);
extern void (*Mf_timesig)(int32 numerator, int32 denominatorPower, int32 clocksPerClick,
                          int32 thirtySecondsPerQuarter);
extern void (*Mf_keysig)(int32 sharpsOrFlats, int32 minor);
extern void (*Mf_seqspecific)(int32 length, uint8* data);
extern void (*Mf_text)(int32 type, int32 length, uint8* data);
// Size of the whole input in bytes; chunk lengths not smaller than it are corrupt.
extern int32 (*Mf_filesize)();

// Writer hooks. Mf_putc writes the low 8 bits of its argument and returns the byte (0..255) or -1.
extern int32 (*Mf_putc)(int32 byte);
// Writes one track's events (0-based index); returns the delta time before its end-of-track event.
extern int32 (*Mf_writetrack)(int32 track);

// Reader: absolute tick time of the event being reported (sum of the deltas since the track start).
extern int64 Mf_currtime;

// Longest meta, system-exclusive or escape payload the reader collects; longer ones end the reading.
constexpr int32 kMidiFileMaxMessage = 16 * 1024 * 1024;

// Reads one whole file through Mf_getc.
void mfread();

// Writes one whole file. `file` only serves to tell and seek (Mf_putc must write to the same file).
void mf_write(int32 format, int32 trackCount, int32 division, FILE* file);
// One channel event with its status byte; returns length.
int32 mf_write_midi_event(int32 delta, int32 type, int32 channel, const uint8* data, int32 length);
// One meta event; returns length, or -1 when a data byte was not written back unchanged.
int32 mf_write_meta_event(int32 delta, int32 type, const uint8* data, int32 length);
// A tempo event at delta 0.
void mf_write_tempo(int32 tempo);

// The hooks and counters above serve one read or write at a time in the whole process: every reader and
// writer holds this lock from installing its hooks until the read or write has ended.
std::mutex& MidiFileLock();

// Clears every hook and the reader's and writer's counters (tests and callers that want a clean table).
void ResetMidiFileHooks();
