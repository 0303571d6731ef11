#!/usr/bin/env python3
"""Every developer note in docs/dev/ is linked from the README, and every note the README names
exists, so that a new note cannot be left where no reader finds it. Every file the notes and the
README name in backticks exists too: a file moved or renamed leaves its old path behind in the
prose, where no build or compiler sees it."""
import fnmatch
import glob
import os
import re
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Paths in backticks that begin like a folder of the repository but name something else: folders
# and files of the program's own data folder, and a file of an example message.
NOT_REPO_PATHS = {
    "airports/my_thirdparty/ICAO.txt",
    "airports/my_vendrake",
    "airports/park_airport.xml",
    "airports/park_airport_ICAO.xml",
    "links/x.h",
}
# Source file names in backticks that are no file of the repository: the SDK's header.
NOT_REPO_NAMES = {"SimConnect.h"}
SOURCE_NAME = re.compile(r"[A-Za-z0-9_*.-]+\.(cpp|h|py|sh)")


def notes_on_disk():
    folder = os.path.join(ROOT, "docs", "dev")
    return {f"docs/dev/{name}" for name in os.listdir(folder) if name.endswith(".md")}


def notes_named_in_readme():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        return set(re.findall(r"docs/dev/[A-Za-z0-9_.-]+\.md", f.read()))


def repo_folders():
    """The top folders of the source tree; build folders and hidden ones are not part of it."""
    return {
        name
        for name in os.listdir(ROOT)
        if os.path.isdir(os.path.join(ROOT, name)) and not name.startswith((".", "build"))
    }


def repo_file_names():
    names = set()
    for folder in repo_folders():
        for _, _, files in os.walk(os.path.join(ROOT, folder)):
            names.update(files)
    return names


def named_paths(text, folders):
    """Each word in backticks that begins with a top folder and a slash, as a glob pattern: a
    placeholder (`<name>`, `...`) stands for any name, `x.*` for any of a file's kinds."""
    for quoted in re.findall(r"`([^`\n]+)`", text):
        for word in quoted.split():
            word = word.rstrip("),.;:")
            if word.split("/")[0] not in folders or "/" not in word or word in NOT_REPO_PATHS:
                continue
            yield word, re.sub(r"<[^>]*>", "*", word).replace("...", "*")


def named_source_files(text):
    """Each bare source file name in backticks (no folder), as a glob pattern of a file name."""
    for quoted in re.findall(r"`([^`\n]+)`", text):
        for word in quoted.split():
            if SOURCE_NAME.fullmatch(word) and word not in NOT_REPO_NAMES:
                yield word


def documents():
    return ["README.md"] + sorted(notes_on_disk())


def missing_paths(text, folders):
    return sorted(
        {word for word, pattern in named_paths(text, folders) if not glob.glob(os.path.join(ROOT, pattern))}
    )


def missing_names(text, names):
    return sorted({word for word in named_source_files(text) if not fnmatch.filter(names, word)})


class DocsLinks(unittest.TestCase):
    def test_every_note_is_linked_from_the_readme(self):
        self.assertEqual(sorted(notes_on_disk() - notes_named_in_readme()), [])

    def test_every_linked_note_exists(self):
        self.assertEqual(sorted(notes_named_in_readme() - notes_on_disk()), [])

    def test_every_named_path_exists(self):
        folders = repo_folders()
        names = repo_file_names()
        for document in documents():
            with self.subTest(document=document):
                with open(os.path.join(ROOT, document), encoding="utf-8") as f:
                    text = f.read()
                self.assertEqual(missing_paths(text, folders), [])
                self.assertEqual(missing_names(text, names), [])

    def test_the_check_sees_a_stale_path(self):
        folders = repo_folders()
        names = repo_file_names()
        text = (
            "Code: `traffic/static_parking.*`, `traffic/parking/static_parking.*`, run "
            "`scripts/run.sh --seconds 5`, `tests/fuzz/fuzz_<name>.cpp`, `airports/park_airport.xml`;"
            " see `live_parking.cpp` and `parking_rules.cpp`."
        )
        self.assertEqual(missing_paths(text, folders), ["traffic/static_parking.*"])
        self.assertEqual(missing_names(text, names), ["parking_rules.cpp"])


if __name__ == "__main__":
    unittest.main()
