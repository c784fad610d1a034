# Sources compiled on their own instead of in their target's batches: each keeps a file-local helper under a name
# that a neighbour in its batch uses too. Prefer a distinct name in new code. Sources that include FreeImage.h are
# compiled alone as well: it defines _WINDOWS_, and wx headers included after it in a batch take it for windows.h.
# So are window tests that include Xlib, whose macros (None, Status) stand in for names of their neighbours.
set(LUMETTA_UNITY_ISOLATED
    app/project/tests/gui/dialog_places_test.cpp
    app/project/tests/gui/kenburns_keys_test.cpp
    graphics/document/free_image_reader.cpp
    graphics/document/picture_file.cpp
    graphics/document/picture_source.cpp
    graphics/editor/tests/display_widgets_test.cpp
    graphics/editor/tests/drag_controllers_test.cpp
    graphics/editor/tests/editor_test.cpp
    graphics/editor/tests/graphic_handles_test.cpp
    graphics/editor/tests/modal_frame_test.cpp
    graphics/editor/tests/view_test.cpp
)
