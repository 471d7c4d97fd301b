#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

class ImageList;

// Named pictures. A module is a set of resources sorted into sections by kind; the program's
// own module is compiled in (Qt resources under ":/program/"), further modules are resource
// libraries: Qt binary resource files loaded at run time. Inside a module a resource lives at
// "<SECTION>/<NAME>" with NAME in upper case, or "<SECTION>/#<number>" for a numeric name.
// Sections: BITMAP (BMP or PNG), ICON, CURSOR (ICO, PNG), EMF and WMF (vector pictures,
// kept as SVG on this platform), GIF; STRINGS and VERSION hold the string table and the
// version block.
using ModuleHandle = quintptr;

// The empty handle; in ResourceModules() it stands for the program's own module.
constexpr ModuleHandle kNoModule = 0;

// The program's own module.
ModuleHandle MainInstance();

// The picture kinds, in this order everywhere (glyph properties store the number).
enum TBitmapResKind { rkNone = 0, rkBitmap, rkIcon, rkCursor, rkEMF, rkWMF, rkGIF };

// Ordered list searched after the module a lookup is given. Starts with the program's own
// module and one empty entry (the toolkit run-time package of the original platform);
// entries are never removed.
QList<ModuleHandle>& ResourceModules();

// Loads a resource library by file name (relative names are taken beside the program),
// registers it in ResourceModules() after `module` and the program's own module, and returns
// its handle. Raises EOSError "Не могу загрузить " + upper-cased file name + "." on failure.
ModuleHandle LoadResourceLibrary(const QString& fileName, ModuleHandle module);
// Unloads a library; its handle stays in ResourceModules() but finds nothing any more.
void FreeResourceLibrary(ModuleHandle library);
// The path of a loaded library's file, empty for other handles.
QString ModuleFileName(ModuleHandle module);

// Raw data of the resource `name` in `section` of exactly this module; empty when absent.
QByteArray ModuleResourceData(ModuleHandle module, const QString& section, const QString& name);
// Searches `module`, then every module of ResourceModules() in order. Returns false when no
// module holds it.
bool FindResourceData(ModuleHandle module, const QString& section, const QString& name,
                      QByteArray* data);

// Loads the named picture of `kind` into `picture`: a bitmap unchanged; an icon or cursor
// drawn at 0,0 on a 32 x 32 bitmap filled with fuchsia; EMF, WMF and GIF drawn on a bitmap
// of their own size. The name is trimmed; a positive number is looked up as a numeric
// resource. Raises EResNotFound "Ресурс %s не найден" when no module holds it.
void LoadResourcePicture(QImage& picture, ModuleHandle module, const QString& name, int kind);

// Loads the bitmap as LoadResourcePicture does and appends it to `images` as a strip of
// images of the list's size, masked by its bottom-left pixel. Returns false, doing nothing,
// when `images` is null.
bool AddResourceImages(ModuleHandle module, const QString& name, int kind, ImageList* images);

// The text `id` of the program's string table (section STRINGS of the program's own
// module, "id=text" lines in UTF-8). Raises EResNotFound for an unknown id.
QString LoadStr(const QString& id);
