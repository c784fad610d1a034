"""The include check on a small tree of its own."""

import contextlib
import io
import os
import tempfile
import unittest

import layer_check

# framework_core <- framework_platform <- render_encode (uses the engine's interface target) <- app_shell;
# graphics_document uses framework_core only; render_encode/sub is a library of its own that nothing uses.
MODEL = """\
library\tframework_core\tframework/core
library\tframework_platform\tframework/platform
library\tgraphics_document\tgraphics/document
library\trender_encode\trender/encode
library\trender_encode_sub\trender/encode/sub
library\tapp_shell\tapp/shell
target\tzvk_nvx
target\trender_encode_tests
source\trender_encode\trender/encode/encoder.cpp
source\trender_encode_tests\trender/encode/tests/encoder_test.cpp
uses\tframework_platform\tframework_core
uses\trender_encode\t$<LINK_ONLY:framework_platform>
uses\trender_encode\tzvk_nvx
uses\trender_encode\tThreads::Threads
uses\trender_encode_tests\trender_encode
uses\trender_encode_tests\tgraphics_document
uses\tapp_shell\trender_encode
uses\tapp_shell\tgraphics_document
"""


class IncludeCheck(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        for header in ["framework/core/text.h", "framework/platform/file.h", "graphics/document/element.h",
                       "render/encode/encoder.h", "render/encode/sub/part.h", "app/shell/app.h",
                       "engine/include/nvx.h", "engine/media/frame.h", "render/encode/tests/support.h"]:
            self.write(header, "")
        with open(os.path.join(self.root, "model.txt"), "w", encoding="utf-8") as model:
            model.write(MODEL)
        self.model = layer_check.Model.read(os.path.join(self.root, "model.txt"))

    def tearDown(self):
        self.folder.cleanup()

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as file:
            file.write(text)

    def problems(self, path, *includes):
        self.write(path, "".join(f'#include "{include}"\n' for include in includes))
        return layer_check.Checker(self.root, self.model).check_file(path)

    def test_includes_that_run_downward_through_used_libraries_pass(self):
        cases = [
            ("render/encode/encoder.cpp", "render/encode/encoder.h"),  # its own library
            ("render/encode/encoder.cpp", "framework/platform/file.h"),  # a library it uses
            ("render/encode/encoder.cpp", "framework/core/text.h"),  # through a library it uses
            ("render/encode/encoder.cpp", "encoder.h"),  # beside it
            ("render/encode/encoder.cpp", "engine/include/nvx.h"),  # the engine's interface
            ("render/encode/encoder.cpp", "<vector>"),  # not of the project
            ("render/encode/tests/support.h", "graphics/document/element.h"),  # what its tests' target uses
            ("render/encode/tests/encoder_test.cpp", "engine/include/nvx.h"),  # tests: the engine's interface
            ("render/encode/tests/encoder_test.cpp", "engine/tests/media_gen/media_gen.h"),  # and its test helpers
            ("app/shell/app.cpp", "render/encode/encoder.h"),  # a header of no target: its folder's library
        ]
        self.write("engine/tests/media_gen/media_gen.h", "")
        for path, include in cases:
            with self.subTest(path=path, include=include):
                self.assertEqual(self.problems(path, include), [])

    def test_includes_against_the_order_or_past_the_used_libraries_fail(self):
        cases = [
            ("render/encode/encoder.cpp", "app/shell/app.h", "stands right of render/"),
            ("graphics/document/element.cpp", "render/encode/encoder.h", "stands right of graphics/"),
            ("render/encode/encoder.cpp", "graphics/document/element.h", "which render_encode does not use"),
            ("render/encode/encoder.cpp", "render/encode/sub/part.h", "of render_encode_sub"),
            ("framework/core/text.cpp", "framework/platform/file.h", "which framework_core does not use"),
            ("render/encode/encoder.cpp", "engine/media/frame.h", "only through engine/include/"),
            ("render/encode/tests/encoder_test.cpp", "engine/media/frame.h", "the engine's test helpers"),
            ("engine/media/frame.cpp", "framework/core/text.h", "the engine includes"),
        ]
        for path, include, reason in cases:
            with self.subTest(path=path, include=include):
                found = self.problems(path, include)
                self.assertEqual(len(found), 1, found)
                self.assertIn(f"{path}:1: ", found[0])
                self.assertIn(reason, found[0])

    def test_only_the_engine_includes_ffmpeg(self):
        cases = [
            ("app/shell/app.cpp", "<libavcodec/avcodec.h>", True),
            ("render/encode/encoder.cpp", "  #  include <libswscale/swscale.h>", True),
            ("engine/media/frame.cpp", "<libavformat/avformat.h>", False),
            ("engine/media/tests/frame_test.cpp", "<libavformat/avformat.h>", False),
            ("app/shell/tests/app_test.cpp", "<libavformat/avformat.h>", True),
            ("app/shell/app.cpp", "<libxml/tree.h>", False),
        ]
        for path, include, refused in cases:
            with self.subTest(path=path, include=include):
                line = include if include.lstrip().startswith("#") else f"#include {include}"
                self.write(path, line + "\n")
                found = layer_check.Checker(self.root, self.model).check_file(path)
                self.assertEqual(len(found), 1 if refused else 0, found)
                if refused:
                    self.assertIn(f"{path}:1: ", found[0])
                    self.assertIn("only the engine uses FFmpeg", found[0])

    def test_the_whole_run_counts_files_and_reports_every_fault(self):
        self.write("render/encode/encoder.cpp", '#include "framework/core/text.h"\n#include "app/shell/app.h"\n')
        self.write("app/shell/app.cpp", '#include "render/encode/encoder.h"\n')
        count, problems = layer_check.Checker(self.root, self.model).run()
        self.assertEqual(count, 11)
        self.assertEqual(problems, ['render/encode/encoder.cpp:2: includes "app/shell/app.h" of app/, which stands '
                                    "right of render/"])

    def test_sub_folders_that_include_each_other_both_ways_are_paired(self):
        self.write("render/encode/encoder.cpp", '#include "render/description/a.h"\n')
        self.write("render/description/a.h", '#include "render/encode/encoder.h"\n')
        self.write("render/profiles/p.cpp", '#include "render/encode/encoder.h"\n')
        self.write("render/encode/tests/encoder_test.cpp", '#include "render/profiles/p.h"\n')
        self.write("render/profiles/p.h", "")
        checker = layer_check.Checker(self.root, self.model)
        checker.run()
        self.assertEqual(checker.two_way_pairs(), [("render/description", "render/encode")])

    def test_a_two_way_pair_fails_the_run_unless_allowed(self):
        self.write("render/encode/encoder.cpp", '#include "render/description/a.h"\n')
        self.write("render/description/a.h", '\n#include "render/encode/encoder.h"\n')
        pair = ("render/description", "render/encode")
        for allowed, faults in [({}, 1), ({pair: "why"}, 0), ({("app/shell", "render/encode"): "why"}, 1)]:
            with self.subTest(allowed=allowed):
                count, problems = layer_check.Checker(self.root, self.model).run(allowed)
                self.assertEqual(len(problems), faults, problems)
                if faults:
                    self.assertEqual(problems[0], 'render/description <-> render/encode: the sub-folders include each '
                                     'other both ways (render/description/a.h:2 includes "render/encode/encoder.h"; '
                                     'render/encode/encoder.cpp:1 includes "render/description/a.h")')

    def test_the_program_passes_with_the_allowed_pairs_and_lists_them(self):
        self.write("render/encode/encoder.cpp", '#include "render/description/a.h"\n')
        self.write("render/description/a.h", '#include "render/encode/encoder.h"\n')
        arguments = ["--root", self.root, "--model", os.path.join(self.root, "model.txt"), "--pairs"]
        saved = dict(layer_check.ALLOWED_PAIRS)
        try:
            for allowed, status in [({}, 1), ({("render/description", "render/encode"): "why"}, 0)]:
                layer_check.ALLOWED_PAIRS.clear()
                layer_check.ALLOWED_PAIRS.update(allowed)
                with self.subTest(allowed=allowed), contextlib.redirect_stdout(io.StringIO()) as out:
                    self.assertEqual(layer_check.main(arguments), status)
                    self.assertIn("render/description <-> render/encode", out.getvalue())
        finally:
            layer_check.ALLOWED_PAIRS.clear()
            layer_check.ALLOWED_PAIRS.update(saved)

    def test_a_damaged_model_is_refused_with_its_line(self):
        self.write("bad.txt", "library\tonly_a_name\n")
        with self.assertRaisesRegex(ValueError, "bad.txt:1"):
            layer_check.Model.read(os.path.join(self.root, "bad.txt"))



class PictureDecodingCheck(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        with open(os.path.join(self.root, "model.txt"), "w", encoding="utf-8") as model:
            model.write(MODEL)
        self.checker = layer_check.Checker(self.root, layer_check.Model.read(os.path.join(self.root, "model.txt")))

    def tearDown(self):
        self.folder.cleanup()

    def problems(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as file:
            file.write(text)
        return self.checker.check_picture_decoding(path)

    def test_pictures_are_decoded_only_by_the_budgeted_loaders(self):
        cases = [
            # (file, text, faults)
            ("graphics/document/picture_file.cpp", "image.LoadFile(*in, type);\n", 0),
            ("framework/core/toolkit/trusted_picture.cpp", "loaded.LoadFile(path, type, index);\n", 0),
            ("engine/media/picture_loader.cpp", "FreeImage_LoadFromHandle(format, &io, file, 0);\n", 0),
            ("app/shell/tests/shell_test.cpp", "image.LoadFile(path);\n", 0),
            ("graphics/dialogs/acquire.cpp", "    bitmap.LoadFile(dialog.GetPath(), wxBITMAP_TYPE_ANY);\n", 1),
            ("app/shell/skins.cpp", "bitmap = new wxBitmap(path.GetFullPath(), wxBITMAP_TYPE_ANY);\n", 1),
            ("render/model/items.cpp", "wxImage image(stream, wxBITMAP_TYPE_PNG);\n", 1),
            ("engine/render/effects.cpp", "FreeImage_Load(FIF_PNG, name, 0);\n", 1),
            ("graphics/document/pixbuf.cpp", "gdk_pixbuf_new_from_file(name, nullptr);\n", 1),
            ("graphics/document/clipboard.cpp", "wxBitmapDataObject data;\nclipboard->GetData(data);\n", 1),
            # Rich texts load XML; a picture made from pixels or a comment decodes nothing.
            ("graphics/document/texts.cpp", 'wxRichTextXMLHandler handler("XML");\nhandler.LoadFile(buffer, in);\n', 0),
            ("graphics/document/pixels.cpp", "wxBitmap(image, 32); // not image.LoadFile(path)\n", 0),
        ]
        for path, text, faults in cases:
            with self.subTest(path=path):
                found = self.problems(path, text)
                self.assertEqual(len(found), faults, found)
                if found:
                    self.assertTrue(found[0].startswith(path + ":"), found[0])
                    self.assertIn("outside the budgeted picture loaders", found[0])

if __name__ == "__main__":
    unittest.main()
