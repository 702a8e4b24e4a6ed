#!/usr/bin/python3
"""Reads a composition exported by the song's MIDI export with an independent reader (mido) and compares
its tempo and notes with what the composition's tracks render: every rendered note-on is in the file at
its time, channel, key and velocity, the file holds no other, and every note ends."""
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
        path = os.path.join(folder, "composition.mid")
        lines = subprocess.run([writer, path], check=True, capture_output=True, text=True).stdout.split("\n")
        division = int([line for line in lines if line.startswith("division")][0].split()[1])
        tempo = int([line for line in lines if " tempo " in line][0].split()[3])
        expected = sorted(set(line for line in lines if " note_on " in line))

        midi = mido.MidiFile(path)
        found = set()
        tempi = []
        failures = []
        for index, track in enumerate(midi.tracks):
            tick = 0
            open_notes = {}
            for message in track:
                tick += message.time
                if message.type == "set_tempo":
                    tempi.append((tick, message.tempo))
                elif message.type == "note_on" and message.velocity > 0:
                    found.add(f"{index} {tick} note_on {message.channel} {message.note} {message.velocity}")
                    key = (message.channel, message.note)
                    open_notes[key] = open_notes.get(key, 0) + 1
                elif message.type in ("note_off", "note_on"):
                    key = (message.channel, message.note)
                    open_notes[key] = open_notes.get(key, 0) - 1
            if any(count != 0 for count in open_notes.values()):
                failures.append(f"track {index}: notes left sounding or ended twice: {open_notes}")

        if midi.type != 1 or midi.ticks_per_beat != division:
            failures.append(f"header: type {midi.type}, division {midi.ticks_per_beat}")
        if not tempi or tempi[0] != (0, tempo):
            failures.append(f"tempo: {tempi[:1]} instead of {tempo} at 0")
        if not expected:
            failures.append("the composition rendered no notes")
        if sorted(found) != expected:
            missing = [line for line in expected if line not in found]
            extra = sorted(line for line in found if line not in expected)
            failures.append(f"notes differ: missing {missing[:8]}, not rendered {extra[:8]}")
        if failures:
            print("\n".join(failures))
            return 1
        print(f"{len(expected)} notes and tempo {tempo} read back")
        return 0


if __name__ == "__main__":
    sys.exit(main())
