# Sources compiled on their own instead of in their target's batches: each keeps a file-local helper under a name
# that a neighbour in its batch uses too. Prefer a distinct name in new code.
set(LUMETTA_UNITY_ISOLATED
    graphics/editor/tests/display_widgets_test.cpp
    graphics/editor/tests/drag_controllers_test.cpp
    graphics/editor/tests/editor_test.cpp
    graphics/editor/tests/graphic_handles_test.cpp
    graphics/editor/tests/modal_frame_test.cpp
    graphics/editor/tests/view_test.cpp
)
