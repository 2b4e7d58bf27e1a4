"""What the bench scripts share: a report goes to the terminal and to a file."""
import os
import sys


def publish(text, path):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    print(text)
    print(f"(also in {path})", file=sys.stderr)
