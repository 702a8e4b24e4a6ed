#!/usr/bin/python3
"""Reads a MIDI file written by the project's writer with an independent reader (mido) and compares its
notes, times and tempo with what the writer says it wrote."""
import os
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    print("python3-mido is not installed (scripts/install-deps installs it)")
    sys.exit(1)


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "check.mid")
        written = subprocess.run([writer, path], check=True, capture_output=True, text=True).stdout.split("\n")
        expected = [line for line in written if line and not line.startswith("division")]
        division = int([line for line in written if line.startswith("division")][0].split()[1])

        midi = mido.MidiFile(path)
        found = []
        for index, track in enumerate(midi.tracks):
            tick = 0
            for message in track:
                tick += message.time
                if message.type == "set_tempo":
                    found.append(f"{index} {tick} tempo {message.tempo}")
                elif message.type == "time_signature":
                    found.append(f"{index} {tick} time_signature {message.numerator} {message.denominator}")
                elif message.type in ("note_on", "note_off"):
                    found.append(f"{index} {tick} {message.type} {message.channel} {message.note} {message.velocity}")

        failures = []
        if midi.type != 1 or midi.ticks_per_beat != division or len(midi.tracks) != 2:
            failures.append(f"header: type {midi.type}, division {midi.ticks_per_beat}, {len(midi.tracks)} tracks")
        if found != expected:
            failures.append("events differ:\n  written: %s\n  read:    %s" % (expected, found))
        tempo = [line for line in expected if " tempo " in line][0].split()[3]
        if round(mido.tempo2bpm(int(tempo)), 3) != round(60000000 / int(tempo), 3):
            failures.append("tempo")
        if failures:
            print("\n".join(failures))
            return 1
        print(f"{len(found)} events, tempo {tempo} read back")
        return 0


if __name__ == "__main__":
    sys.exit(main())
