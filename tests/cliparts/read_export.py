# Reads an export folder with programs other than quorvant: PIL for the pictures, the wave
# module for WAV files, hashlib for the digests. Prints one JSON object keyed by the files'
# paths relative to the folder:
#   {"sha256": ..., "size": n} for every file, and for pictures "mode", "width", "height",
#   "pixels" (RGBA values, row by row); for WAV files "channels", "bits", "rate", "frames" (hex).
import hashlib
import json
import os
import sys
import wave

from PIL import Image

folder = sys.argv[1]
out = {}
for root, _, names in os.walk(folder):
    for name in sorted(names):
        path = os.path.join(root, name)
        rel = os.path.relpath(path, folder)
        data = open(path, "rb").read()
        entry = {"sha256": hashlib.sha256(data).hexdigest(), "size": len(data)}
        if name.endswith((".png", ".jpg")):
            with Image.open(path) as image:
                entry["format"] = image.format
                entry["mode"] = image.mode
                entry["width"], entry["height"] = image.size
                entry["pixels"] = [v for p in image.convert("RGBA").getdata() for v in p]
        elif name.endswith(".wav"):
            with wave.open(path, "rb") as w:
                entry["channels"] = w.getnchannels()
                entry["bits"] = w.getsampwidth() * 8
                entry["rate"] = w.getframerate()
                entry["frames"] = w.readframes(w.getnframes()).hex()
        out[rel] = entry
print(json.dumps(out))
