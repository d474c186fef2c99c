// Class ids, names and registry keys of the shell extension.
#pragma once

#include <windows.h>

#include <cstdint>

// {CB61205D-3E24-4630-8F44-D2B1342FB51B}
inline constexpr CLSID CLSID_NWThumbnailProvider = {
    0xCB61205D, 0x3E24, 0x4630, {0x8F, 0x44, 0xD2, 0xB1, 0x34, 0x2F, 0xB5, 0x1B}};
// {BA3DC22C-EB13-4842-B38A-DB0DE1011639}
inline constexpr CLSID CLSID_NWPreviewHandler = {
    0xBA3DC22C, 0xEB13, 0x4842, {0xB3, 0x8A, 0xDB, 0x0D, 0xE1, 0x01, 0x16, 0x39}};

inline constexpr const wchar_t* ThumbnailClassName = L"NW.ThumbnailProvider.kvr";
inline constexpr const wchar_t* PreviewClassName = L"NW.PreviewHandler.kvr";
inline constexpr const wchar_t* ThumbnailDescription = L"Corvane - Thumbnail Provider";
inline constexpr const wchar_t* PreviewDescription = L"Corvane - Preview Handler";

inline constexpr const wchar_t* FileExtension = L".kvr";
inline constexpr const wchar_t* ThumbnailShellKey = L"{E357FCCD-A995-4576-B01F-234630154E96}";
inline constexpr const wchar_t* PreviewShellKey = L"{8895B1C6-B41F-4C1C-A562-0D564250836F}";
inline constexpr const wchar_t* PreviewHostAppID = L"{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}";
inline constexpr const wchar_t* PreviewHostAppIDWow64 = L"{534A1E02-D58F-44f0-B58B-36CBED287C7C}";
inline constexpr const wchar_t* PreviewSurrogate = L"%SystemRoot%\\system32\\prevhost.exe";
inline constexpr const wchar_t* PreviewHandlersKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers";

// The design file's picture entry, and how large it may be: the extension runs inside the file
// manager on files of unknown origin.
inline constexpr const char* PreviewEntryName = "PREVIEW";
inline constexpr uint64_t MaxPreviewEntrySize = 16u * 1024u * 1024u;

// A thumbnail read that fails is retried this often while less than RetryLimitMs have passed
// (a file that is still being written).
inline constexpr DWORD RetryIntervalMs = 4000;
inline constexpr ULONGLONG RetryLimitMs = 20001;
