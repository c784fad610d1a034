#pragma once
// The editor's command and timer ids. They lie in the toolkit's reserved range (5200 to 5206 are
// also its system-menu ids), so every menu item and tool made for them passes its own label and
// bitmap: a stock item must never stand in for one.
namespace graphics::components {

enum EditorCommand : int {
    kCmdControlCommand = 5199,
    kCmdSelectAll = 5200,
    kCmdUndo = 5201,
    kCmdRedo = 5202,
    kCmdEdit = 5203,
    kCmdClear = 5204,
    // Not a command: the drag timer.
    kDragTimerId = 5205,
    kCmdUseAsBackground = 5206,
    kCmdLoadBackground = 5207,
    kCmdClearBackground = 5208,
    kCmdDelete = 5209,
    kCmdCut = 5210,
    kCmdCopy = 5211,
    kCmdPaste = 5212,
    kCmdPasteAndResize = 5213,
    kCmdDuplicate = 5214,
    kCmdToFront = 5215,
    kCmdToBack = 5216,
    kCmdAddText = 5217,
    kCmdAddTextCircle = 5218,
    kCmdToggleTransparentHit = 5219,
    kCmdAddTable = 5220,
    kCmdRotateLeft = 5221,
    kCmdFlipVertical = 5222,
    kCmdFlipHorizontal = 5223,
    kCmdFitPlaceholderToImage = 5224,
    kCmdInsertContentId = 5225,
    kCmdInsertContentIndex = 5226,
    kCmdInsertTextId = 5227,
    kCmdRotateRight = 5228,
    kCmdAddImage = 5229,
    kCmdAddShape = 5230,
    kCmdAddAnimation = 5231,
    kCmdMirrorForSelection = 5232,
    kCmdZoomSelection = 5233,
    kCmdGroup = 5234,
    kCmdConvertToCircularText = 5235,
    kCmdUngroup = 5236,
    kCmdMoveOrResize = 5237,
    kCmdPlay = 5239,
    kCmdStop = 5240,
    kCmdScaleMargins = 5241,
    // Ranges: content-provider entries, background tags of the background layer's children,
    // arrange presets; each is first + index.
    kCmdContentTextFirst = 5242,
    kCmdContentTextLast = 5342,
    kCmdBackgroundTagFirst = 5343,
    kCmdBackgroundTagLast = 5443,
    kCmdArrangePresetFirst = 5444,
    kCmdArrangePresetLast = 5544,
    kCmdAcquireImage = 5545,
    kCmdAcquireBackground = 5546,
};

} // namespace graphics::components
