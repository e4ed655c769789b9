#!/usr/bin/env python3
"""Checks that the package's AppStream metainfo and the package name one application: the id,
the launchable desktop entry (which the package must hold), the programs under `provides` (which
the package must hold, executable), a content rating and a screenshot. Prints what disagrees and
exits 1. Run by scripts/ci-package.sh on the unpacked package:

    check_metainfo.py METAINFO APP_ID PREFIX
"""
import os, sys, xml.etree.ElementTree as ET
path, app_id, prefix = sys.argv[1:]
root = ET.parse(path).getroot()
problems = []
if root.findtext("id") != app_id:
    problems.append("id is %r" % root.findtext("id"))
launchable = root.findtext("launchable[@type='desktop-id']")
if launchable != app_id + ".desktop":
    problems.append("launchable is %r" % launchable)
elif not os.path.isfile(os.path.join(prefix, "share/applications", launchable)):
    problems.append("no desktop entry %s" % launchable)
binaries = sorted(b.text for b in root.findall("provides/binary"))
if binaries != ["orven-dmx", "orven-dmx-config"]:
    problems.append("provides %r" % binaries)
for binary in binaries:
    if not os.access(os.path.join(prefix, "bin", binary), os.X_OK):
        problems.append("provides %s, which the package lacks" % binary)
if root.find("content_rating") is None:
    problems.append("no content_rating")
if not root.findtext("screenshots/screenshot/image", "").endswith("screenshot.png"):
    problems.append("no screenshot")
if problems:
    sys.exit("; ".join(problems))
