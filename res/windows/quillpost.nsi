; The Windows installer: the program with its DLLs and plugins, a Start menu entry and an
; uninstaller. Installed for the current user, in a folder the user may write: the notes folder
; "Notes" and "contatos.lst" live beside quillpost.exe. The uninstaller removes what the
; installer put there and leaves the user's notes, contact list and settings.
;
; makensis -DVERSION=... -DDIST=<folder with quillpost.exe> -DFILES=<files.nsh>
;          -DUNFILES=<unfiles.nsh> -DOUTFILE=<setup.exe> quillpost.nsi
; A 64-bit installer for a 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "Quillpost"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Quillpost"
InstallDirRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillpost" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Quillpost"
VIAddVersionKey "FileDescription" "Quillpost"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Quillpost"
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortCut "$SMPROGRAMS\Quillpost.lnk" "$INSTDIR\quillpost.exe"
    !define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillpost"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Quillpost"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillpost.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\Quillpost.lnk"
    !include "${UNFILES}"
    Delete "$INSTDIR\Uninstall.exe"
    ; Only when empty: the notes and the contact list stay.
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillpost"
SectionEnd
