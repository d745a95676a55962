#pragma once
// Command, control, dialog, string, resource and timer ids, with the numbers
// the program has always used. The menus, the toolbar, the string table and
// the update rules are all keyed by them.

namespace vox::ids {

// Menu, toolbar and accelerator commands.
namespace cmd {
// Framework commands.
inline constexpr int FileNew = 57600;          // Ctrl+N: runs the view's initial update again
inline constexpr int FileOpen = 57601;
inline constexpr int FileSaveAs = 57603;
inline constexpr int FilePrintSetup = 57606;
inline constexpr int FilePrint = 57607;
inline constexpr int FilePrintPreview = 57609;
inline constexpr int EditCopy = 57634;
inline constexpr int EditCut = 57635;
inline constexpr int EditPaste = 57637;
inline constexpr int AppAbout = 57664;
inline constexpr int AppExit = 57665;
inline constexpr int Help = 57670;
inline constexpr int ViewToolbar = 59392;
inline constexpr int ViewStatusBar = 59393;

// The program's own commands.
inline constexpr int ReadGridData = 32771;      // "读入网格化数据(&G)"
inline constexpr int ReadRawData = 32772;       // "读入原始数据(&R)"
inline constexpr int PointAnnotation = 32773;   // "点位标注"
inline constexpr int DisplayParameters = 32775; // "参数设置(&O)"
inline constexpr int MakeSlices = 32781;        // "制作切片"
inline constexpr int SliceRotation = 32787;     // "切片旋转"
inline constexpr int EdgeDetection = 32789;     // "边缘检测(&O)"
inline constexpr int ProcessParameters = 32790; // "参数设置(&P)" of "数据处理"
inline constexpr int Undo = 32791;              // "撤消(&U)"
inline constexpr int Coherence = 32792;         // "相    干(&C)"
inline constexpr int Filter = 32797;            // "滤    波(L)"
inline constexpr int DataOutput = 32798;        // "数据输出"
inline constexpr int FileEmptyItem = 32801;     // the empty, disabled last item of "文件(&F)"
inline constexpr int AddGridSurface = 32802;    // "添加Surfer GRID曲面"
inline constexpr int AdjustObjects = 32803;     // "调整图元"
inline constexpr int OverlayTerrain = 32805;    // "叠加地形"
inline constexpr int Add3DObject = 32806;       // "添加3D 图元"
inline constexpr int AddGridSlice = 32807;      // "添加Surfer GRID切片"
inline constexpr int LoadWellLog = 32808;       // "载入测井数据"
inline constexpr int AdjustColorScale = 32809;  // "调整色标"
inline constexpr int VolumeRendering = 32810;   // "体绘制"
} // namespace cmd

// Dialog templates, property pages and other resources.
namespace dlg {
inline constexpr int About = 100;               // "关于 Voxmira"
inline constexpr int Form = 101;                // the view's form
inline constexpr int ShowParaGeneral = 103;     // display parameter pages: "常规设置"
inline constexpr int ShowParaXAxis = 104;       // "X轴设置"
inline constexpr int ShowParaYAxis = 105;       // "Y轴设置"
inline constexpr int ShowParaZAxis = 106;       // "Z轴设置"
inline constexpr int SlicerPageX = 108;         // slicer sheet pages "X方向切片", "Y…", "Z…"
inline constexpr int SlicerPageY = 109;
inline constexpr int SlicerPageZ = 110;
inline constexpr int DataOrganize = 130;        // gridding dialog "数据组织"
inline constexpr int PostMark = 132;            // "标注", the point annotation dialog
inline constexpr int GraphControl = 131;        // "图形控制"
inline constexpr int SlicerHost = 141;
inline constexpr int BlockSet = 148;            // "分块设置", opened by the gridding dialog's "设置参数"
inline constexpr int ProcessMethod = 149;       // "数据处理方法"
inline constexpr int SlicePlay = 155;           // "切片播放参数"
inline constexpr int ObjectAdjust = 163;
inline constexpr int ColorManage = 164;         // "颜色管理"
} // namespace dlg

// Menu, toolbar, accelerator table, icon and document template.
inline constexpr int MainResource = 128;
// Picture of the coordinate system on the "常规设置" page.
inline constexpr int CoordinateSystemBitmap = 140;

// String table.
namespace str {
inline constexpr int ShowParaCaption = 102;     // caption of the display parameter sheet
inline constexpr int SlicerCaption = 107;       // "Property Sheet"
inline constexpr int DocTemplate = 128;         // "Voxmira\n\nVoxmira\n\n\nVox.Document\nVox Document"
inline constexpr int AppTitle = 57344;          // "Voxmira"
inline constexpr int Idle = 57345;              // "就绪"
inline constexpr int IndicatorCaps = 59137;     // status-bar lock indicators "大写", "数字", "滚动"
inline constexpr int IndicatorNum = 59138;
inline constexpr int IndicatorScroll = 59139;
} // namespace str

// Controls of the view's form.
namespace form {
inline constexpr int Picture = 1011;            // frame in which the picture is drawn
inline constexpr int CutX1 = 1023;
inline constexpr int CutX2 = 1004;
inline constexpr int CutY1 = 1024;
inline constexpr int CutY2 = 1005;
inline constexpr int CutZ1 = 1025;
inline constexpr int CutZ2 = 1006;
inline constexpr int BoundX1 = 1070;            // radio buttons choosing the bound the scroll bar moves
inline constexpr int BoundX2 = 1071;
inline constexpr int BoundY1 = 1014;
inline constexpr int BoundY2 = 1016;
inline constexpr int BoundZ1 = 1018;
inline constexpr int BoundZ2 = 1019;
inline constexpr int CutScroll = 1072;
inline constexpr int CutScrollLow = 1073;       // range ends shown beside the scroll bar
inline constexpr int CutScrollHigh = 1074;
inline constexpr int CutPreview = 1061;         // "显示切割模型"
inline constexpr int Cut = 1010;                // "切割"
inline constexpr int MoveNear = 1080;           // "近"
inline constexpr int MoveFar = 1083;            // "远"
inline constexpr int MoveRight = 1086;          // "→"
inline constexpr int MoveLeft = 1087;           // "←"
inline constexpr int MoveUp = 1088;             // "↑"
inline constexpr int MoveDown = 1089;           // "↓"
inline constexpr int AngleX = 1128;             // rotation edits, degrees
inline constexpr int AngleY = 1129;
inline constexpr int AngleZ = 1130;
inline constexpr int AngleXUp = 1132;           // "▲" / "▼" per axis
inline constexpr int AngleXDown = 1133;
inline constexpr int AngleYUp = 1134;
inline constexpr int AngleYDown = 1135;
inline constexpr int AngleZUp = 1136;
inline constexpr int AngleZDown = 1137;
inline constexpr int RotateReset = 1142;        // "还原"
inline constexpr int RotateApply = 1143;        // "应用"
inline constexpr int LayerGroup = 1017;         // "图层设置"
inline constexpr int LayerUpdate = 1000;        // "更新显示"
inline constexpr int LayerSelectAll = 1001;     // "全部选择"
inline constexpr int LayerSelectNone = 1002;    // "取消全部"
inline constexpr int LayerCheckBase = 10000;    // layer check box of group g is LayerCheckBase + g
} // namespace form

// Controls of the slicer pages (108, 109, 110) and of "切片播放参数" (155).
namespace slicer {
inline constexpr int List = 1078;       // the page's slices: "序号", "切片号", "切片位置"
inline constexpr int Add = 1079;        // "添加"
inline constexpr int Scroll = 1080;     // node index to add at
inline constexpr int Delete = 1081;     // "删除"
inline constexpr int Position = 1082;   // the scroll position
inline constexpr int Count = 1083;      // node count of the axis
inline constexpr int Rotate = 1084;     // "旋转"
inline constexpr int Output = 1085;     // "输出"
inline constexpr int Play = 1086;       // "播放"
inline constexpr int Stop = 1087;       // "停止"
inline constexpr int Settings = 1088;   // "设置"
inline constexpr int Tilt = 1091;       // tilt in whole degrees
inline constexpr int Ascending = 1107;  // "升序"
inline constexpr int Descending = 1108; // "降序"
inline constexpr int Delay = 1109;      // delay in milliseconds
} // namespace slicer

// Controls of the object dialog "调整图元" (163); some buttons carry command-range ids.
namespace objdlg {
inline constexpr int Rotate = 32786;            // "旋转"
inline constexpr int Update = 32787;            // "更新"
inline constexpr int LoadTexture = 32788;       // "载入图形"
inline constexpr int List = 1078;               // "序号", "类型"
inline constexpr int MoveLeft = 1087;           // "←"
inline constexpr int MoveRight = 1086;          // "→"
inline constexpr int MoveUp = 1088;             // "↑"
inline constexpr int MoveDown = 1089;           // "↓"
inline constexpr int MoveFar = 1083;            // "远"
inline constexpr int MoveNear = 1080;           // "近"
inline constexpr int Step = 1131;               // "步长"
inline constexpr int StepUp = 1138;             // "▲" beside the step
inline constexpr int StepDown = 1139;           // "▼"
inline constexpr int Center = 6;                // "中心"
inline constexpr int PositionX = 1082;          // position edits, world units
inline constexpr int PositionY = 1144;
inline constexpr int PositionZ = 1145;
inline constexpr int MoveTo = 8;                // "移动"
inline constexpr int ScaleX = 1125;             // scale edits
inline constexpr int ScaleY = 1126;
inline constexpr int ScaleZ = 1127;
inline constexpr int SetScale = 4;              // "设置"
inline constexpr int AngleX = 1128;             // rotation edits
inline constexpr int AngleY = 1129;
inline constexpr int AngleZ = 1130;
inline constexpr int AngleXUp = 1132;           // "▲" / "▼" under X, Y, Z
inline constexpr int AngleXDown = 1133;
inline constexpr int AngleYUp = 1134;
inline constexpr int AngleYDown = 1135;
inline constexpr int AngleZUp = 1136;
inline constexpr int AngleZDown = 1137;
inline constexpr int Transparency = 1140;       // slider 0..500, the transparency
inline constexpr int Transparent = 1141;        // "透明"
inline constexpr int Texture = 1142;            // "贴图"
inline constexpr int ColorBar = 1124;           // the object's colour scale
inline constexpr int AdjustColors = 5;          // "调整"
inline constexpr int Overlay = 7;               // "叠加剖面"
inline constexpr int Delete = 3;                // "删除"
inline constexpr int WellName = 1143;           // "井号"
inline constexpr int LabelSize = 1004;          // "字体"
inline constexpr int LabelSwatch = 1022;
inline constexpr int LabelOn = 1146;
inline constexpr int SymbolSize = 1018;         // "符号"
inline constexpr int SymbolSwatch = 1021;
inline constexpr int SymbolOn = 1147;
inline constexpr int ApplyWell = 9;             // "应用"
} // namespace objdlg

// Other controls.
inline constexpr int AboutText = 1121;          // "Voxmira 2.0" in the about box
inline constexpr int ProgressBar = 4098;        // progress indicator in the status bar
inline constexpr int DialogOk = 1;

// Window timers of the view.
namespace timer {
inline constexpr int AutoRotation = 50;
inline constexpr int SlicePlayback = 100;
} // namespace timer

// Controls of the colour manager (dialog 164) and the graphics-control dialog (131).
namespace colordlg {
inline constexpr int ManagerGrid = 1133;   // grid of dialog 164
inline constexpr int GraphGrid = 1001;     // grid of dialog 131
inline constexpr int Add = 1015;           // "Add"
inline constexpr int Delete = 1016;        // "Delete"
inline constexpr int EvenValues = 1020;    // "值平均"
inline constexpr int Load = 1017;          // "Load"
inline constexpr int Save = 1012;          // "Save"
inline constexpr int Statistics = 1006;    // statistics text of dialog 131
inline constexpr int Isosurface = 1008;    // "等值面图"
inline constexpr int Voxel = 1013;         // "体成像图"
inline constexpr int Example = 1076;       // example picture frame
inline constexpr int ShowLayers = 1100;    // "显示图层"
inline constexpr int VolumeRendering = 1101; // "体绘制"
inline constexpr int Opacity = 1102;         // "不透明度" slider of direct volume rendering
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
} // namespace colordlg

// Controls of the display parameter sheet (pages 103 to 106).
namespace sheet {
inline constexpr int TitleX = 1115;        // "常规设置": axis titles in "绘图坐标系"
inline constexpr int TitleY = 1116;
inline constexpr int TitleZ = 1117;
inline constexpr int FontScale = 1057;     // "字体比例"
inline constexpr int FontSwatch = 1059;    // "字体颜色"
inline constexpr int FontChoose = 1060;    // its "选择"
inline constexpr int BackSwatch = 1061;    // "背景颜色"
inline constexpr int BackChoose = 1062;    // its "选择"
inline constexpr int ScaleX = 1085;        // "X轴比例"
inline constexpr int ScaleY = 1086;
inline constexpr int ScaleZ = 1087;
inline constexpr int ShowPointer = 1084;   // "显示方向指针"
inline constexpr int ShowFrame = 1088;     // "显示矩形框"
inline constexpr int ShowLegend = 1089;    // "显示色标值"
inline constexpr int Transparency = 1122;  // slider, "透明（100%）" at its right end
inline constexpr int Transparent = 1123;   // "透明色"
// Axis pages; the same ids on each page except the range fields.
inline constexpr int Edge1 = 1009;         // the four edges, in the axis's order
inline constexpr int Edge2 = 1010;
inline constexpr int Edge3 = 1011;
inline constexpr int Edge4 = 1012;
inline constexpr int TickCount = 1040;     // hidden "刻度数目"
inline constexpr int LabelInterval = 1041; // hidden "标注间隔"
inline constexpr int ShowFirst = 1048;     // "显示首刻度值"
inline constexpr int ShowLast = 1049;      // "显示尾刻度值"
// "最小", "最大", "间隔", "小数位" of the X, Y and Z pages.
inline constexpr int AxisMin[3] = {1042, 1148, 1152};
inline constexpr int AxisMax[3] = {1043, 1149, 1153};
inline constexpr int AxisStep[3] = {1044, 1150, 1154};
inline constexpr int Decimals[3] = {1045, 1151, 1155};
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Apply = 0x3021;       // the sheet's "应用"
} // namespace sheet

// Controls of the point annotation dialog "标注" (132).
namespace postdlg {
inline constexpr int ColumnX = 1093;       // combo beside "x"
inline constexpr int ColumnY = 1092;
inline constexpr int ColumnZ = 1094;
inline constexpr int ColumnText = 1095;    // combo beside "text"
inline constexpr int Front = 1114;         // "正面"
inline constexpr int Back = 1115;          // "反面"
inline constexpr int Ranges = 1017;        // ranges of the box and of the chosen columns
inline constexpr int SymbolScale = 1018;   // "符号比例"
inline constexpr int TextScale = 1004;     // "文字比例"
inline constexpr int Interval = 1005;      // "间隔数"
inline constexpr int Decimals = 1006;      // "小数位数"
inline constexpr int SymbolSwatch = 1021;  // "符号颜色"
inline constexpr int SymbolChoose = 1013;
inline constexpr int FontSwatch = 1022;    // "字体颜色"
inline constexpr int FontChoose = 1014;
inline constexpr int Ok = 1;               // "确定"
inline constexpr int Close = 2;            // "关闭"
inline constexpr int Delete = 3;           // "删除"
} // namespace postdlg

// Controls of "数据处理方法" (dialog 149).
namespace processdlg {
inline constexpr int EdgeDerivative = 1102;   // "求导法"
inline constexpr int EdgeSobel = 1009;        // "Sobel算子"
inline constexpr int OrderFirst = 1103;       // "一阶导"
inline constexpr int OrderSecond = 1023;      // "二阶导"
inline constexpr int DirectionX = 1014;       // "x方向"
inline constexpr int DirectionY = 1024;       // "y方向"
inline constexpr int DirectionXY = 1025;      // "xy方向"
inline constexpr int CrossCorrelation = 1019; // "互相关算法"
inline constexpr int Similarity = 1010;       // "相似算法"
inline constexpr int Eigenstructure = 1011;   // "本体结构特征算法"
inline constexpr int Shape[5] = {1104, 1105, 1015, 1016, 1018}; // window shapes 0..4
inline constexpr int ShapePicture[5] = {150, 151, 152, 153, 154};
inline constexpr int Width = 1106;            // "窗口宽度"
inline constexpr int SliceFilter[3] = {1110, 1111, 1112};  // "高通", "带通", "低通" of "二维滤波"
inline constexpr int SliceWindow[2] = {1113, 1122};        // 5 and 9 points
inline constexpr int SliceWindowPicture[2] = {156, 157};
inline constexpr int VolumeFilter[3] = {1114, 1115, 1116}; // "高通", "带通", "低通" of "三维滤波"
inline constexpr int VolumeWindow[3] = {1118, 1119, 1120}; // "7", "19", "27"
} // namespace processdlg

} // namespace vox::ids
