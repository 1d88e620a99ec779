# Where the module goes under an install prefix, relative to it: the
# first of this Python's own search folders under the prefix
# (/usr/local/lib/python3.X/dist-packages for Debian's python3 and
# /usr/local), else the standard site-packages folder under it, which
# then has to be put on PYTHONPATH.
import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
for folder in sys.path:
    if os.path.basename(folder) in ("site-packages", "dist-packages"):
        folder = os.path.abspath(folder)
        if folder.startswith(prefix + os.sep):
            print(os.path.relpath(folder, prefix))
            sys.exit(0)
print(os.path.relpath(sysconfig.get_path(
    "platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix}),
    prefix))
