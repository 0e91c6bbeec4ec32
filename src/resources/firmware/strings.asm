; ==========================================================================
; The firmware's texts. A 10 in a text starts a new line.
; ==========================================================================

S_Status:       defm " p16 1.0   RAM 0000K  Flash 0000K  Mouse 000,000 ---        0000-00-00 00:00:00 "
S_Caps:         defm "Caps"
S_NoCaps:       defm "    "
S_MemTest:      defm "Testing memory: 0000 KB",0
S_Banner1:      defm "p16 firmware 1.0 - the start-up program built into the p16 emulator",10,0
S_Banner2:      defm 10,10,"Type HELP and press Enter for the list of commands.",10,0
S_Ram:          defm "RAM ",0
S_FlashSize:    defm " KB, flash ",0
S_KB:           defm " KB",0
S_Prompt:       defm "> ",0
S_Unknown1:     defm "Unknown command: ",0
S_Unknown2:     defm " (type HELP for the list of commands)",0
S_TooMuch:      defm "Too much on the line: see HELP for what the command takes",0
S_TooBig:       defm "Number too large",0
S_BadHex:       defm "Not a hexadecimal number (0-9, A-F, at most 4 digits)",0
S_BadDec:       defm "Not a decimal number",0
S_ChipKnown:    defm "Intel 28F008SA, ",0
S_ChipUnknown:  defm "unknown chip, ",0
S_OneChip:      defm "1 chip",0
S_TwoChips:     defm "2 chips",0
S_InfoChip:     defm "Flash   ",0
S_InfoClock:    defm "Clock   ",0
S_TimeIs:       defm "The date and time: ",0
S_TimeSet:      defm "The clock is set: ",0
S_BadDate:      defm "Not a date: write yyyy-mm-dd, from 1980-01-01 to 2107-12-31",0
S_BadTime:      defm "Not a time: write hh:mm or hh:mm:ss (00:00:00 to 23:59:59)",0
S_NeedAddress:  defm "An address is missing (hexadecimal, 0000-FFFF)",0
S_BadCount:     defm "The count must be 1 or more",0
S_PokeFlash:    defm "0000-7FFF is the firmware in flash and cannot be changed",0
S_NeedByte:     defm "The bytes to store are missing",0
S_BadByte:      defm "A byte is 00-FF",0
S_PokeMany:     defm "At most 32 bytes at a time",0
S_PokeEnd:      defm "The bytes would run past FFFF",0
S_Stored:       defm "Stored.",0
S_BadBeep:      defm "The beep lasts 1 to 5000 milliseconds",0
S_BadColour:    defm "A colour is a number from 0 to 31",0
S_NeedColours:  defm "Give the text colour and the background colour (0-31)",0
S_SameColours:  defm "Text and background must have different colours",0
S_ColoursKept:  defm "The colours are kept in flash.",0
S_ColoursLost:  defm "The colours are set, but the flash did not take them: they will not last.",0
S_ColText:      defm "Colours text ",0
S_ColBack:      defm ", background ",0
S_ColBorder:    defm ", border ",0
S_BootStart:    defm "Starting from drive A...",0
S_Resetting:    defm "Resetting the machine...",0
S_Off:          defm "Switching off. Press the power button to start again.",0
S_Keys:         defm "Press keys to see the bytes the keyboard sends; release Esc to end.",0
S_KeysEnd:      defm "End of KEYS.",0
S_NoDrive:      defm "There is no drive A",0
S_NoDisc:       defm "There is no disc in drive A",0
S_NoTrack0:     defm "Drive A does not find track 0",0
S_NoAnswer:     defm "The disc controller does not answer",0
S_ReadError:    defm "The boot sector of drive A cannot be read (status",0
S_ReadError2:   defm ")",0
S_NotBoot:      defm "The disc in drive A is not a p16 boot disc",0
S_Booting:      defm "Running the boot program.",0
S_BootEnded:    defm "The boot program has ended.",0
S_FsNoDrive:    defm "There is no drive @",0
S_FsNoDisc:     defm "There is no disc in drive @",0
S_FsNoTrack0:   defm "Drive @ does not find track 0",0
S_FsNoAnswer:   defm "The disc controller does not answer",0
S_FsNoSeek:     defm "Drive @ cannot move its head to the track",0
S_FsReadErr:    defm "A sector of the disc in drive @ cannot be read (status%)",0
S_FsWriteErr:   defm "A sector of the disc in drive @ cannot be written (status%)",0
S_FsProtected:  defm "The disc in drive @ is write-protected",0
S_FsReadOnly:   defm "The program has made drive @ read-only",0
S_FsNotFat:     defm "The disc in drive @ is not a PC-format (FAT12) disc",0
S_FsDamaged:    defm "The file allocation table of the disc in drive @ is damaged",0
S_NoFolder:     defm "There is no such folder on the disc in drive @",0
S_BadDrive:     defm "The drives are A and B",0
S_BadName:      defm "Not a file name: up to 8 characters, a dot and up to 3 more",0
S_DiscFull:     defm "The disc in drive @ is full",0
S_FolderFull:   defm "The folder has no room for another file on the disc in drive @",0
S_FileRO:       defm "A read-only file on drive @ cannot be changed",0
S_Stopped:      defm "The program was stopped (Esc held down).",0
S_DirOf:        defm "Drive @:",0
S_NoFiles:      defm "No files.",0
S_Entries:      defm " files and folders, ",0
S_Bytes:        defm " bytes",0
S_BytesFree:    defm " bytes free",0
S_DirMark:      defm "     <DIR>",0
S_More:         defm "-- More: any key goes on, Esc stops --",0
S_NoFile1:      defm "There is no file ",0
S_NoFile2:      defm " on drive @",0
S_Com:          defm "COM"
S_RunName:      defm "RUN wants a program's name, without * or ?",0
S_TooLarge:     defm " is too large: a program may have ",0
S_FormatAsk:    defm "Format the disc in drive @? Everything on it is lost. Y goes on: ",0
S_FormatNot:    defm "Nothing was changed.",0
S_Formatting:   defm "Formatting: cylinder ",0
S_Of80:         defm " of 80",0
S_FormatErr:    defm "A track of the disc in drive @ cannot be formatted (status%)",0
S_Formatted:    defm "The disc in drive @ is formatted: 1457664 bytes free.",0
S_DriveIs:      defm "The current drive is ",0
S_EraAsk:       defm "Delete all the files on drive @? Y goes on: ",0
S_RenSyntax:    defm "Write REN new=old",0
S_RenName:      defm "REN wants two file names, without * or ?",0
S_RenApart:     defm "REN renames a file where it is: both names on one drive and folder",0
S_RenTaken1:    defm "There is a file ",0
S_NeedPages:    defm "Give the pages of 256 bytes (0-255) and the file's name",0
S_SaveName:     defm "SAVE wants a file's name, without * or ?",0
S_SubName:      defm "SUBMIT wants a file's name, without * or ?",0
S_SubMany:      defm "A batch job has at most 128 lines",0
S_SubLong:      defm "A line of the batch job is longer than 126 characters",0
S_SubStopped:   defm "The batch job was stopped.",0
S_UserFile:     defm "A file has the name of the user area's folder on drive @",0
S_UserIs:       defm "The current user area is ",0
S_BadUser:      defm "A user area is a number from 0 to 15",0
S_Entry:        defm "entry ",0
S_IsColour:     defm ": colour ",0
S_InfoName:     defm "p16 firmware 1.0, built into the p16 emulator",10,"Memory  ",0
S_InfoScreen:   defm "Screen  80 x 30 characters; the text is at RAM offset D000",10,0

S_Help:
        defm "HELP                      this list",10
        defm "INFO                      the machine: memory, flash, clock, colours",10
        defm "TIME                      show the clock",10
        defm "TIME [yyyy-mm-dd] [hh:mm[:ss]]   set the clock",10
        defm "MEM address [count]       show memory in hexadecimal (count 80 unless given)",10
        defm "POKE address byte ...     store bytes in RAM (8000-FFFF)",10
        defm "GO address                run the program at the address",10
        defm "BEEP [milliseconds]       sound the beeper (200 ms unless given)",10
        defm "MODES                     show the line modes and the palette",10
        defm "KEYS                      show the bytes the keyboard sends (Esc ends)",10
        defm "COLOUR [text background [border]]   the console's colours, 0-31, kept in flash",10
        defm "BOOT                      start from the disc in drive A",10
        defm "DIR [path]                the files on a disc (B:, or a folder, before a name)",10
        defm "TYPE file                 show a text file",10
        defm "ERA file   REN new=old    delete files (* and ? too), rename a file",10
        defm "SAVE pages file           save pages of 256 bytes from 0100 (the last program)",10
        defm "RUN file [arguments]      run a CP/M program, NAME.COM; its name alone does too",10
        defm "SUBMIT file [arguments]   run the lines of file.SUB ($1-$9: the arguments)",10
        defm "FORMAT [A|B]              make a blank 1.44 MB PC-format disc",10
        defm "DRIVE [A|B]               the drive DIR, TYPE and RUN use (A: or B: too)",10
        defm "USER [0-15]               the user area: folder USERn, 0 the main folder",10
        defm "CLS                       clear the screen",10
        defm "RESET                     reset the machine",10
        defm "OFF                       switch the machine off",10
        defm "Addresses and bytes are hexadecimal; other numbers are decimal.",10
        defb 0

; The MODES picture's texts: row, column, XOR mask, text.
ModesTexts:
        defb 0,0,0xFF
        defm " Line modes and the palette                             Press any key to return ",0
        defb 2,1,0x00
        defm "Mode 0: 2 colours, 1 bit a pixel, 640 pixels a line (palette entries 0 and 1)",0
        defb 6,1,0x00
        defm "Mode 1: 4 colours, 2 bits a pixel, 320 pixels a line (entries 0 to 3)",0
        defb 11,1,0x00
        defm "Modes 2 and 3: 16 colours, 4 bits a pixel, 160 pixels a line (entries 0-15)",0
        defb 17,1,0x00
        defm "Upper row: the palette entry (ports E0-EF); lower row: its hardware colour.",0
        defb 19,1,0x00
        defm "A line's mode is bits 14-15 of its entry in the line table (RAM offset FC00).",0
        defb 28,1,0x00
        defm "Press any key to return to the prompt.",0
        defb 0xFF
