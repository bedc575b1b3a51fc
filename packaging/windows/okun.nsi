; The Windows setup program, built by tools/installer.sh with Debian's makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0 -DVERSION4=1.0.0.0 -DARCH=x86_64|i686 -DSTAGE=<unpacked zip>
;            -DFILES=<lines that install the programs> -DUNFILES=<lines that remove them>
;            -DDEMO_DIGEST=<SHA-256 of BASE\okun.db> -DSIZE_KB=… -DICON=… -DWELCOME=… -DOUTFILE=…
;            -DLAYOUT=<okunlayout.nsh of the Windows build> okun.nsi
; The names in BASE\ come from the layout (cmake/okunlayout.cmake) through LAYOUT.
;
; Per user, with no administrator: the program goes into %LOCALAPPDATA%\Programs\okun
; (or /D=), its classifier and engine into the data folder %LOCALAPPDATA%\okun\BASE\, which the
; viewer's shortcut starts it in. The note okun.ini beside the programs names the data folder
; (the installed import window writes there) and the digest of the demo the installer put there:
; a demo that still has it is replaced by an upgrade and taken away by the uninstaller, anything
; else in its place is the user's classifier and stays.
;
; Exit codes beside NSIS's own (0 done, 1 cancelled): 2 when a program it would replace is
; running, 3 when the data folder cannot be written; either way nothing was changed.

Unicode true
!if "${ARCH}" == "x86_64"
    Target amd64-unicode
!else
    Target x86-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include "${LAYOUT}"

!define PRODUCT "Справочник ОКУН"
!define IMPORT "Загрузка классификатора ОКУН"
!define PUBLISHER "Команда справочника ОКУН"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\okun"
!define NOTE "okun.ini"
!define EXIT_RUNNING 2
!define EXIT_DATA_FOLDER 3

Name "${PRODUCT}" "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\okun"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка: ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WELCOME}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "$(Welcome)"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Открыть ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartViewer

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; What the setup program says besides NSIS's own Russian; a line each, as NSIS joins continued
; lines with their indentation. $DataFolder and $R9 (the busy file) are filled in when shown.
LangString Welcome ${LANG_RUSSIAN} "Программа установит ${PRODUCT} ${VERSION} только для вашей учётной записи, без прав администратора, и добавит в меню «Пуск» «${PRODUCT}» и «${IMPORT}».$\r$\n$\r$\nВаш справочник хранится в папке $LOCALAPPDATA\okun: повторная установка и обновление его не трогают.$\r$\n$\r$\n$_CLICK"
LangString Running ${LANG_RUSSIAN} "${PRODUCT} запущен: файл $R9 занят.$\r$\n$\r$\nЗакройте «${PRODUCT}» и «${IMPORT}» и нажмите «Повтор»."
LangString DataFolderRefused ${LANG_RUSSIAN} "В папку $DataFolder\${OKUN_BASE} нельзя записать файлы, а в ней хранится справочник, который открывает ${PRODUCT}.$\r$\n$\r$\nПроверьте права на эту папку и запустите установку снова."
LangString RemoveOwn ${LANG_RUSSIAN} "Удалить и ваш справочник $DataFolder\${OKUN_BASE}\${OKUN_DATABASE}?$\r$\n$\r$\nЕго записала «${IMPORT}». Без него ${PRODUCT}, установленный снова, покажет демонстрационный справочник."

Var DataFolder

; ------------------------------------------------------------------------- shared
; FileDigest: the SHA-256 of the file named on the stack, in small hex digits, or "" when it
; cannot be read. Through the system's CryptoAPI: NSIS has no digest of its own.
!macro FILE_DIGEST prefix
Function ${prefix}FileDigest
    Exch $R0
    Push $R1
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    StrCpy $R1 ""
    ; GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING
    System::Call 'kernel32::CreateFileW(w R0, i 0x80000000, i 1, p 0, i 3, i 0, p 0) p .r0'
    ${If} $0 P<> -1
        ; PROV_RSA_AES, CRYPT_VERIFYCONTEXT; CALG_SHA_256
        System::Call 'advapi32::CryptAcquireContextW(*p .r1, p 0, p 0, i 24, i 0xF0000000) i .r3'
        ${If} $3 <> 0
            System::Call 'advapi32::CryptCreateHash(p r1, i 0x800C, p 0, i 0, *p .r2) i .r3'
            ${If} $3 <> 0
                System::Alloc 65536
                Pop $4
                ${Do}
                    System::Call 'kernel32::ReadFile(p r0, p r4, i 65536, *i .r5, p 0) i .r3'
                    ${IfThen} $3 = 0 ${|} ${Break} ${|}
                    ${IfThen} $5 = 0 ${|} ${Break} ${|}
                    System::Call 'advapi32::CryptHashData(p r2, p r4, i r5, i 0) i .r3'
                    ${IfThen} $3 = 0 ${|} ${Break} ${|}
                ${Loop}
                ${If} $3 <> 0
                    ; HP_HASHVAL
                    System::Call 'advapi32::CryptGetHashParam(p r2, i 2, p r4, *i 32, i 0) i .r3'
                ${EndIf}
                ${If} $3 <> 0
                    ${For} $5 0 31
                        IntPtrOp $3 $4 + $5
                        System::Call '*$3(&i1 .r6)'
                        IntOp $6 $6 & 0xFF
                        IntFmt $6 "%02x" $6
                        StrCpy $R1 "$R1$6"
                    ${Next}
                ${EndIf}
                System::Free $4
                System::Call 'advapi32::CryptDestroyHash(p r2)'
            ${EndIf}
            System::Call 'advapi32::CryptReleaseContext(p r1, i 0)'
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    StrCpy $R0 $R1
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
    Pop $R1
    Exch $R0
FunctionEnd
!macroend
!insertmacro FILE_DIGEST ""
!insertmacro FILE_DIGEST "un."

; Whether a file that would be replaced or removed is held by a running program: a running
; program's file cannot be opened for writing. Windows says so for the programs and the engine the
; viewer has loaded; a file that is not there is free. Asks to close the viewer and try again;
; in silent mode, or when the user gives up, ends with EXIT_RUNNING before anything is changed.
!macro ENSURE_FREE file
    ${Do}
        ClearErrors
        ${IfNot} ${FileExists} "${file}"
            ${Break}
        ${EndIf}
        StrCpy $R9 "${file}"
        FileOpen $0 "${file}" a
        ${IfNot} ${Errors}
            FileClose $0
            ${Break}
        ${EndIf}
        ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY`
            SetErrorLevel ${EXIT_RUNNING}
            Quit
        ${EndIf}
    ${Loop}
!macroend

; ------------------------------------------------------------------------- installing
Section
    SetShellVarContext current
    StrCpy $DataFolder "$LOCALAPPDATA\okun"

    ; Nothing is changed until every file to be replaced is free and the data folder takes files.
    !insertmacro ENSURE_FREE "$INSTDIR\okun.exe"
    !insertmacro ENSURE_FREE "$INSTDIR\okunimport.exe"
    !insertmacro ENSURE_FREE "$INSTDIR\okunmkdb.exe"
    !insertmacro ENSURE_FREE "$DataFolder\${OKUN_BASE}\${OKUN_ENGINE}"
    ClearErrors
    CreateDirectory "$DataFolder\${OKUN_BASE}"
    FileOpen $0 "$DataFolder\${OKUN_BASE}\okun-setup.tmp" w
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "$(DataFolderRefused)" /SD IDOK
        DetailPrint "В папку данных $DataFolder\${OKUN_BASE} нельзя записать файлы"
        SetErrorLevel ${EXIT_DATA_FOLDER}
        Quit
    ${EndIf}
    FileClose $0
    Delete "$DataFolder\${OKUN_BASE}\okun-setup.tmp"

    ; The demo of the copy installed before, as its note recorded it.
    ReadINIStr $1 "$INSTDIR\${NOTE}" okun DemoDigest

    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    SetOutPath "$DataFolder\${OKUN_BASE}"
    File "${STAGE}\${OKUN_BASE}\${OKUN_ENGINE}"
    ${If} ${FileExists} "$DataFolder\${OKUN_BASE}\${OKUN_DATABASE}"
        Push "$DataFolder\${OKUN_BASE}\${OKUN_DATABASE}"
        Call FileDigest
        Pop $2
        ; The demo of this installer or of the one before is replaced; anything else is the user's.
        ${If} $1 == ""
            StrCpy $1 "${DEMO_DIGEST}"
        ${EndIf}
        ${If} $2 == "${DEMO_DIGEST}"
        ${OrIf} $2 == $1
            File "${STAGE}\${OKUN_BASE}\${OKUN_DATABASE}"
        ${Else}
            DetailPrint "Ваш справочник $DataFolder\${OKUN_BASE}\${OKUN_DATABASE} остаётся на месте"
        ${EndIf}
    ${Else}
        File "${STAGE}\${OKUN_BASE}\${OKUN_DATABASE}"
    ${EndIf}

    FileOpen $0 "$INSTDIR\${NOTE}" w
    FileWriteUTF16LE /BOM $0 "[okun]$\r$\n"
    FileWriteUTF16LE $0 "DataFolder=$DataFolder$\r$\n"
    FileWriteUTF16LE $0 "DemoDigest=${DEMO_DIGEST}$\r$\n"
    FileClose $0

    ; A shortcut starts its program in the SetOutPath in force: the viewer in the data folder.
    SetOutPath "$DataFolder"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\okun.exe" "" "$INSTDIR\okun.exe" 0 \
        SW_SHOWNORMAL "" "Коды и наименования услуг ОКУН"
    SetOutPath "$DOCUMENTS"
    CreateShortCut "$SMPROGRAMS\${IMPORT}.lnk" "$INSTDIR\okunimport.exe" "" "$INSTDIR\okunimport.exe" 0 \
        SW_SHOWNORMAL "" "Записать классификатор из файла, чтобы ${PRODUCT} его показывал"
    SetOutPath "$INSTDIR"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\okun.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function StartViewer
    SetOutPath "$DataFolder"
    Exec '"$INSTDIR\okun.exe"'
    SetOutPath "$INSTDIR"
FunctionEnd

; ------------------------------------------------------------------------- uninstalling
Section "Uninstall"
    SetShellVarContext current
    ReadINIStr $DataFolder "$INSTDIR\${NOTE}" okun DataFolder
    ReadINIStr $1 "$INSTDIR\${NOTE}" okun DemoDigest

    !insertmacro ENSURE_FREE "$INSTDIR\okun.exe"
    !insertmacro ENSURE_FREE "$INSTDIR\okunimport.exe"
    ${If} $DataFolder != ""
        !insertmacro ENSURE_FREE "$DataFolder\${OKUN_BASE}\${OKUN_ENGINE}"
    ${EndIf}

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${IMPORT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"

    ; The data folder: the engine and a demo the installer put there go; the user's own
    ; classifier stays unless the user says otherwise (never in silent mode).
    ${If} $DataFolder != ""
        Delete "$DataFolder\${OKUN_BASE}\${OKUN_ENGINE}"
        ${If} ${FileExists} "$DataFolder\${OKUN_BASE}\${OKUN_DATABASE}"
            Push "$DataFolder\${OKUN_BASE}\${OKUN_DATABASE}"
            Call un.FileDigest
            Pop $2
            ${If} $2 == $1
            ${AndIf} $1 != ""
                Delete "$DataFolder\${OKUN_BASE}\${OKUN_DATABASE}"
            ${Else}
                ${If} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveOwn)" /SD IDNO IDYES`
                    Delete "$DataFolder\${OKUN_BASE}\${OKUN_DATABASE}"
                ${EndIf}
            ${EndIf}
        ${EndIf}
        RMDir "$DataFolder\${OKUN_BASE}"
        RMDir "$DataFolder"
    ${EndIf}

    !include "${UNFILES}"
    Delete "$INSTDIR\${NOTE}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
