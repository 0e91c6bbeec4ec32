; ==========================================================================
; The monitor's disc commands: DIR, TYPE, RUN (and a program's name on
; its own), FORMAT and DRIVE, on PC-format discs (fat.asm).
; ==========================================================================

; DIR [path]: the files and folders, with sizes and dates, and the space
; left. Paged: a key shows more, Esc stops.
CmdDir:
        call ParsePath
        call ExpectEnd
        xor a
        ld (V_LINES),a
        ld h,a
        ld l,a
        ld (V_CNT),hl           ; entries shown
        ld (V_SUM),hl           ; bytes in the files shown
        ld (V_SUM+2),a
        ld hl,S_DirOf
        call PrintDiscMsg
        ld a,3
        ld (V_WANT),a
        ld hl,0
cd_next:
        call DirSearch
        jr c,cd_end
        call DirLine
        ld hl,(V_CNT)
        inc hl
        ld (V_CNT),hl
        call MoreLine
        ret c
        ld hl,(V_DIDX)
        inc hl
        jr cd_next
cd_end:
        ld hl,(V_CNT)
        ld a,h
        or l
        jr nz,cd_summary
        ld hl,S_NoFiles
        call PrintLine
cd_summary:
        ld hl,(V_CNT)
        call PrintDec
        ld hl,S_Entries
        call PrintStr
        ld hl,(V_SUM)
        ld a,(V_SUM+2)
        ld c,a
        ld b,0
        call PrintDec24
        ld hl,S_Bytes
        call PrintLine
        call FreeClusters       ; free space = clusters x 512 << shift
        ld c,0
        ld a,(FS_SPCSH)
        add a,9
cd_shift:
        add hl,hl
        rl c
        dec a
        jr nz,cd_shift
        ld b,0
        call PrintDec24
        ld hl,S_BytesFree
        jp PrintLine

; DirLine: the folder entry at HL as a line: name, size or <DIR>, date
; and time; files add their size to V_SUM.
DirLine:
        push hl
        ld b,8
        call dl_chars
        call PrintSpace
        ld b,3
        call dl_chars
        pop hl
        push hl
        ld bc,11
        add hl,bc
        bit 4,(hl)
        jr z,dl_file
        ld hl,S_DirMark
        call PrintStr
        jr dl_date
dl_file:
        ld bc,28-11
        add hl,bc
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld c,(hl)
        push de                 ; add to the sum
        ld hl,(V_SUM)
        add hl,de
        ld (V_SUM),hl
        ld a,(V_SUM+2)
        adc a,c
        ld (V_SUM+2),a
        pop hl
        ld b,10
        call PrintDec24
dl_date:
        pop hl
        ld bc,22
        add hl,bc
        ld e,(hl)               ; time
        inc hl
        ld d,(hl)
        inc hl
        ld a,(hl)               ; date: yyyyyyym mmmddddd
        inc hl
        ld h,(hl)
        ld l,a
        push de
        call PrintSpace
        call PrintSpace
        push hl
        ld a,h
        srl a
        ld l,a
        ld h,0
        ld bc,1980
        add hl,bc
        call PrintDec
        ld a,'-'
        call PutChar
        pop hl
        push hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,h
        and 15
        call PrintDec2
        ld a,'-'
        call PutChar
        pop hl
        ld a,l
        and 31
        call PrintDec2
        call PrintSpace
        pop hl                  ; time: hhhhhmmm mmmsssss
        ld a,h
        rrca
        rrca
        rrca
        and 31
        call PrintDec2
        ld a,':'
        call PutChar
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,h
        and 63
        call PrintDec2
        jp NewLine
dl_chars:
        ld a,(hl)
        call PutChar
        inc hl
        djnz dl_chars
        ret

; MoreLine: after a line of paged output: every 27 lines wait for a key.
; Carry when the user stopped (Esc or Ctrl+C).
MoreLine:
        ld hl,V_LINES
        inc (hl)
        ld a,(hl)
        cp SCR_ROWS-3
        ccf
        ret nc
        ld (hl),0
        ld hl,S_More
        call PrintStr
        call GetKey
        push af
        ld a,13
        call PutChar
        ld b,SCR_COLS-1
        call PrintSpaces
        ld a,13
        call PutChar
        pop af
        cp 27
        scf
        ret z
        cp 3
        scf
        ret z
        or a
        ret

; PrintDec24: C:HL in decimal, right-aligned in B characters.
PrintDec24:
        push de
        ld de,V_DECBUF+8
        xor a
        ld (de),a
        push bc
pd24_digit:
        call Div24by10
        add a,'0'
        dec de
        ld (de),a
        ld a,c
        or h
        or l
        jr nz,pd24_digit
        pop bc
        ld a,(V_DECBUF+8)&255
        sub e                   ; digits
        ld c,a
pd24_pad:
        ld a,c
        cp b
        jr nc,pd24_out
        call PrintSpace
        dec b
        jr pd24_pad
pd24_out:
        ex de,hl
        call PrintStr
        pop de
        ret

; Div24by10: C:HL = C:HL / 10, A = the remainder. Changes B.
Div24by10:
        xor a
        ld b,24
d24_bit:
        add hl,hl
        rl c
        rla
        cp 10
        jr c,d24_next
        sub 10
        inc l
d24_next:
        djnz d24_bit
        ret

; PrintName: the 11 characters of V_NAME as NAME.EXT.
PrintName:
        ld hl,V_NAME
PrintNameAt:
        ld b,8
pnm_base:
        ld a,(hl)
        cp ' '
        call nz,PutChar
        inc hl
        djnz pnm_base
        ld a,(hl)
        cp ' '
        ret z
        ld a,'.'
        call PutChar
        ld b,3
pnm_ext:
        ld a,(hl)
        cp ' '
        call nz,PutChar
        inc hl
        djnz pnm_ext
        ret

; NoSuchFile: "There is no file NAME.EXT on drive A", back to the prompt.
NoSuchFile:
        call FreshLine
        ld hl,S_NoFile1
        call PrintStr
        call PrintName
        ld hl,S_NoFile2
        call PrintDiscText
        call NewLine
        jp Monitor

; FindFile: the file V_NAME of the folder V_DCLUS followed in V_FCB; when
; there is none, says so and goes back to the prompt.
FindFile:
        ld a,1
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        jp c,NoSuchFile
        jp FileOpenEntry

; DefaultType: the type at HL (3 characters) for V_NAME when it has none.
DefaultType:
        ld a,(V_NAME+8)
        cp ' '
        ret nz
        ld de,V_NAME+8
        ld bc,3
        ldir
        ret

; TYPE file: the text of a file, paged.
CmdType:
        call ParsePath
        call ExpectEnd
        call FindFile
        xor a
        ld (V_LINES),a
        ld hl,0
ct_record:
        ld (V_CNT),hl
        call FileRead
        jp c,FreshLine
        ld hl,V_REC
        ld b,128
ct_char:
        ld a,(hl)
        inc hl
        push hl
        push bc
        call TypeChar
        pop bc
        pop hl
        jp c,FreshLine          ; the end of the text, or stopped
        djnz ct_char
        ld hl,(V_CNT)
        inc hl
        jr ct_record

; TypeChar: character A of a text file on the console. Carry at 0x1A (the
; end of a CP/M text) or when the user stopped at a page's end.
TypeChar:
        cp 0x1A
        scf
        ret z
        cp 13
        ret z                   ; (a line ends at its LF)
        cp 10
        jr z,tc_line
        cp 9
        jr z,tc_tab
        call PutChar
        ld a,(V_CURCOL)         ; a wrapped line counts
        or a
        ret nz
        jr tc_more
tc_tab:
        call PrintSpace
        ld a,(V_CURCOL)
        or a
        jr z,tc_more
        and 7
        jr nz,tc_tab
        ret
tc_line:
        call NewLine
tc_more:
        jp MoreLine

; RUN file[.COM] [arguments]: start a CP/M program.
CmdRun:
        xor a
        ld (V_QUIET),a
RunWord:
        push hl
        call FsForgetAll
        pop hl
        call ParsePath
        ld (V_ARGP),hl
        ld hl,V_NAME            ; a name, not a pattern (nor nothing: "A:")
        ld b,11
cr_name:
        ld a,(hl)
        cp '?'
        jr z,cr_pattern
        inc hl
        djnz cr_name
        ld hl,S_Com             ; no type given: .COM
        call DefaultType
        ld a,1
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        jr nc,cr_found
        ld a,(V_QUIET)
        or a
        jp z,NoSuchFile
        jp UnknownCommand
cr_found:
        xor a
        ld (V_QUIET),a
        call FileOpenEntry
        call TpaBytes           ; does it fit?
        ld a,(V_FCB+FCB_SIZE+2)
        or a
        jr nz,cr_big
        ld hl,(V_FCB+FCB_SIZE)
        scf
        sbc hl,de
        jr c,cr_fits
cr_pattern:
        ld a,(V_QUIET)
        or a
        jp nz,UnknownCommand
        ld hl,S_RunName
        jp Fail
cr_big:
        call FreshLine
        call PrintName
        ld hl,S_TooLarge
        call PrintStr
        call TpaBytes
        ex de,hl
        call PrintDec
        ld hl,S_Bytes
        jp Fail
cr_fits:
        ld hl,CcpStub           ; the CCP's entries, where the program's
        ld de,UCCP2             ; memory may end (loaded over by a program
        ld bc,CCPSTUB_BYTES     ; that needs the room)
        call UserCopyOut
        ld hl,CcpStub
        ld de,UCCP
        ld bc,CCPSTUB_BYTES
        call UserCopyOut
        ld hl,0                 ; the program at 0x0100
cr_load:
        push hl
        call FileRead
        pop hl
        jr c,cr_loaded
        push hl
        call RecordAddress
        ld hl,V_REC
        ld bc,128
        call UserCopyOut
        pop hl
        inc hl
        jr cr_load
cr_loaded:
        ld hl,UTemplate         ; the system's top page; after the CCP's
        ld de,UTOP              ; entry only its gateways (a resident
        ld bc,UTemplateEnd-UTemplate ; extension keeps its BIOS jumps)
        ld a,(V_KEEPSYS)
        or a
        jr z,cr_top
        ld bc,UBIOS-UTOP
cr_top:
        call UserCopyOut
        ld hl,V_REC             ; page zero: 0x0000-0x007F
        ld de,V_REC+1
        ld bc,127
        ld (hl),0
        ldir
        ld a,0xC3
        ld (V_REC),a
        ld (V_REC+5),a
        ld hl,UBIOS+3
        ld (V_REC+1),hl
        ld hl,UBDOS
        ld (V_REC+6),hl
        ld a,(V_DRIVE)          ; the current drive stays the program's
        ld (V_CDRIVE),a         ; default, wherever the program came from
        ld b,a
        ld a,(V_USER)           ; and the user area is the prompt's
        ld (V_PUSER),a
        rlca
        rlca
        rlca
        rlca
        or b
        ld (V_REC+4),a
        ld a,(V_IOBYTE)         ; as the program before left it
        ld (V_REC+3),a
        ld hl,(V_ARGP)          ; the first two arguments as file names
        ld de,V_REC+0x5C
        call ArgToFcb
        ld de,V_REC+0x6C
        call ArgToFcb
        ld a,(V_KEEPSYS)        ; after the CCP's entry page zero's jumps
        or a                    ; stay (0x0005 may lead to XSUB)
        jr z,cr_zero
        ld hl,0
        ld de,V_TMP
        ld bc,8
        call UserCopyIn
        ld hl,V_TMP
        ld de,V_REC
        ld bc,3
        ldir
        ld hl,V_TMP+5
        ld de,V_REC+5
        ld bc,3
        ldir
cr_zero:
        ld hl,V_REC
        ld de,0
        ld bc,128
        call UserCopyOut
        ld hl,V_REC             ; 0x0080: the command tail
        ld de,V_REC+1
        ld bc,127
        ld (hl),0
        ldir
        ld hl,(V_ARGP)
        ld de,V_REC+1
        ld b,0
cr_tail:
        ld a,(hl)
        or a
        jr z,cr_tailend
        cp 'a'
        jr c,cr_upper
        cp 'z'+1
        jr nc,cr_upper
        sub 0x20
cr_upper:
        ld (de),a
        inc hl
        inc de
        inc b
        ld a,b
        cp 126
        jr c,cr_tail
cr_tailend:
        ld a,b
        ld (V_REC),a
        ld hl,V_REC
        ld de,0x0080
        ld bc,128
        call UserCopyOut
        ld hl,0x0080
        ld (V_DMA),hl
        ld hl,0                 ; the other drive's files are in its main
        ld (FS_A+FS_CWD-FS),hl  ; folder...
        ld (FS_B+FS_CWD-FS),hl
        ld hl,(V_DBASE)         ; ...the program's where the program is
        ld (FS_CWD),hl          ; (a user area's folder is in it)
        jp StartProgram

; TpaBytes: DE = the longest program: up to the BDOS, or after the CCP's
; entry up to where 0x0006 leads (a resident extension may sit below).
TpaBytes:
        ld de,UBDOS
        ld a,(V_KEEPSYS)
        or a
        jr z,tb_top
        ld hl,6
        call UserGet
        ld e,a
        inc hl
        call UserGet
        ld d,a
tb_top:
        dec d
        ret

; The CCP's two entries, for UCCP and UCCP2 in a program's memory.
CcpStub:
        jp UCcp
        jp UCcp
CCPSTUB_BYTES:  equ $-CcpStub

; RecordAddress: DE = 0x0100 + HL x 128, where record HL of a program's
; file goes. Keeps HL.
RecordAddress:
        push hl
        ld a,l
        rrca
        and 0x80
        ld e,a
        srl h
        rr l
        ld d,l
        inc d
        pop hl
        ret

; ArgToFcb: the next word at HL as a CP/M file name into the 12 bytes at
; DE (drive 0 current, 1 A, 2 B; name and type upper case, blank padded,
; '*' filling with '?'). HL after the word.
ArgToFcb:
        push de
        ld b,12
        xor a
        ld (de),a
        inc de
        ld a,' '
atf_blank:
        dec b
        jr z,atf_blanked
        ld (de),a
        inc de
        jr atf_blank
atf_blanked:
        pop de
        call SkipSpaces
        ret z
        inc hl
        ld a,(hl)
        dec hl
        cp ':'
        jr nz,atf_name
        ld a,(hl)
        and 0x1F                ; A: 1, B: 2 ...
        ld (de),a
        inc hl
        inc hl
atf_name:
        inc de
        ld c,8
        call atf_part
        ld a,(hl)
        cp '.'
        jr nz,atf_skip
        inc hl
        ld a,e
        add a,c
        ld e,a
        jr nc,atf_ext
        inc d
atf_ext:
        ld c,3
        call atf_part
atf_skip:                       ; whatever is left of the word
        ld a,(hl)
        or a
        ret z
        cp ' '
        ret z
        inc hl
        jr atf_skip
atf_part:                       ; up to C characters into DE
        ld a,(hl)
        or a
        ret z
        cp ' '
        ret z
        cp '.'
        ret z
        inc hl
        cp '*'
        jr z,atf_star
        cp 'a'
        jr c,atf_put
        cp 'z'+1
        jr nc,atf_put
        sub 0x20
atf_put:
        inc c
        dec c
        jr z,atf_part
        ld (de),a
        inc de
        dec c
        jr atf_part
atf_star:
        inc c
        dec c
        jr z,atf_part
        ld a,'?'
        ld (de),a
        inc de
        dec c
        jr atf_star

; UnknownCommand: the line's first word is neither a command nor a program.
UnknownCommand:
        xor a
        ld (V_QUIET),a
        call FreshLine
        ld hl,S_Unknown1
        call PrintStr
        ld hl,(V_LINEWORD)
uc_word:
        ld a,(hl)
        or a
        jr z,uc_end
        cp ' '
        jr z,uc_end
        call PutChar
        inc hl
        jr uc_word
uc_end:
        ld hl,S_Unknown2
        call PrintLine
        jp Monitor

; TryProgram: the line's first word (at HL) names no command: perhaps a
; program on the disc. Words that cannot be a file's name are unknown.
TryProgram:
        ld (V_LINEWORD),hl
        push hl
tp_check:
        ld a,(hl)
        or a
        jr z,tp_ok
        cp ' '
        jr z,tp_ok
        inc hl
        cp ':'
        jr z,tp_check
        cp '.'
        jr z,tp_check
        cp 0x5C
        jr z,tp_check
        cp '/'
        jr z,tp_check
        cp '*'
        jr z,tp_bad
        cp '?'
        jr z,tp_bad
        call NameChar
        jr nc,tp_check
tp_bad:
        pop hl
        jr UnknownCommand
tp_ok:
        pop hl
        ld a,1
        ld (V_QUIET),a
        jp RunWord

; FORMAT [A|B]: a blank 1.44 MB PC-format disc, after asking.
CmdFormat:
        call SkipSpaces
        ld a,0
        jr z,cf_drive
        ld a,(hl)
        and 0xDF
        sub 'A'
        cp 2
        jp nc,pp_nodrive
        inc hl
        ld c,a
        ld a,(hl)
        cp ':'
        jr nz,cf_letter
        inc hl
cf_letter:
        push bc
        call ExpectEnd
        pop bc
        ld a,c
cf_drive:
        push af
        call FsSelect
        call FsForget
        call FreshLine
        ld hl,S_FormatAsk
        call AskYes
        pop bc
        ret nz
        ld a,b
        call DiscOn
        jp c,FsFail
        call SenseFsDrive
        ld hl,S_FsNoAnswer
        jp c,FsFail
        bit 6,a
        ld hl,S_FsProtected
        jp nz,FsFail
        xor a
        ld (FS_RATE),a
        ld a,18
        ld (FS_SPT),a
        ld a,2
        ld (FS_HEADS),a
        xor a
        ld (V_SECC),a
cf_cylinder:
        ld a,13
        call PutChar
        ld hl,S_Formatting
        call PrintStr
        ld a,(V_SECC)
        ld l,a
        ld h,0
        call PrintDec
        ld hl,S_Of80
        call PrintStr
        ld a,1
        ld (V_DISCBUSY),a
        ld a,(V_SECC)
        call SeekTo
        jp c,FsFail
        xor a
cf_head:
        ld (V_SECH),a
        call FormatTrack
        jr nc,cf_headok
        call FormatTrack        ; a second try
        ld hl,S_FormatErr
        jp c,FsFail
cf_headok:
        ld a,(V_SECH)
        inc a
        cp 2
        jr c,cf_head
        ld a,(V_SECC)
        inc a
        ld (V_SECC),a
        cp 80
        jr c,cf_cylinder
        call DiscDone
        call NewLine
        ld de,(FS_DATABUF)      ; the boot sector...
        ld h,d
        ld l,e
        inc de
        ld (hl),0
        ld bc,511
        ldir
        ld hl,BootRecord
        ld de,(FS_DATABUF)
        ld bc,BootRecordEnd-BootRecord
        ldir
        call ReadClock
        ld hl,(V_TICKS)         ; a volume serial number
        ld ix,(FS_DATABUF)
        ld (ix+39),l
        ld (ix+40),h
        ld a,(V_CLOCK+6)
        ld (ix+41),a
        ld a,(V_CLOCK+5)
        ld (ix+42),a
        ld de,510
        ld hl,(FS_DATABUF)
        add hl,de
        ld (hl),0x55
        inc hl
        ld (hl),0xAA
        ld hl,0
        ld de,(FS_DATABUF)
        call FsWrite
        ld h,d                  ; ...and the first sector of each FAT
        ld l,e
        inc de
        ld (hl),0
        ld bc,511
        ldir
        ld hl,(FS_DATABUF)
        ld (hl),0xF0
        inc hl
        ld (hl),0xFF
        inc hl
        ld (hl),0xFF
        ld hl,1
        ld de,(FS_DATABUF)
        call FsWrite
        ld hl,10
        call FsWrite
        call FsForget
        ld hl,S_Formatted
        jp PrintDiscMsg

; The boot sector of a blank 1.44 MB disc: a PC that starts from it halts.
BootRecord:
        defb 0xEB,0x3C,0x90
        defm "P16     "
        defw 512                ; bytes a sector
        defb 1                  ; sectors a cluster
        defw 1                  ; reserved sectors
        defb 2                  ; FATs
        defw 224                ; root entries
        defw 2880               ; sectors
        defb 0xF0               ; media
        defw 9                  ; sectors a FAT
        defw 18                 ; sectors a track
        defw 2                  ; heads
        defw 0,0                ; hidden sectors
        defw 0,0                ; sectors (32 bits)
        defb 0,0,0x29           ; drive, reserved, extended boot record
        defw 0,0                ; serial number
        defm "NO NAME    FAT12   "
        defb 0xF4,0xEB,0xFD
BootRecordEnd:

; USER [0-15]: the user area DIR, TYPE, RUN, ERA, REN, SAVE and the
; programs run use (users.asm); without a number, which one it is.
CmdUser:
        call SkipSpaces
        jr z,cu_show
        ld de,S_BadUser
        call ArgDec
        call ExpectEnd
        ld a,d
        or a
        jr nz,cu_bad
        ld a,e
        cp 16
        jr nc,cu_bad
        ld (V_USER),a
        ret
cu_bad:
        ld hl,S_BadUser
        jp Fail
cu_show:
        ld hl,S_UserIs
        call PrintStr
        ld a,(V_USER)
        ld l,a
        ld h,0
        call PrintDec
        jp NewLine

; ERA file: the files the name (or pattern) names deleted, in the
; current user area; *.* asks first. Read-only files stay.
CmdEra:
        call ParsePath
        call ExpectEnd
        call NamesAll
        jr nz,ce_delete
        call FreshLine
        ld hl,S_EraAsk
        call AskYes
        ret nz
ce_delete:
        call FsCheck
        call DeleteFiles
        rra
        ret c                   ; (CP/M says nothing either)
        rra
        jp nc,NoSuchFile
        ld hl,S_FileRO
        jp PrintDiscMsg

; NamesAll: Z when V_NAME is all '?' (every file).
NamesAll:
        ld hl,V_NAME
        ld b,11
nal_next:
        ld a,(hl)
        cp '?'
        ret nz
        inc hl
        djnz nal_next
        ret

; HasPattern: carry when V_NAME has a '?' (a pattern, not a name).
HasPattern:
        ld hl,V_NAME
        ld b,11
hp_next:
        ld a,(hl)
        cp '?'
        scf
        ret z
        inc hl
        djnz hp_next
        or a
        ret

; AskYes: the question at HL (ending in a space), a key: Z when it was Y.
; Anything else says that nothing was changed.
AskYes:
        call PrintDiscText
        call GetKey
        and 0xDF
        cp 'Y'
        push af
        call PutChar
        call NewLine
        pop af
        ret z
        ld hl,S_FormatNot
        call PrintLine
        or 1
        ret

; REN new=old: a file renamed. Both names are on the drive one of them
; names (the current one when neither does), in one folder.
CmdRen:
        call SkipSpaces
        push hl
crn_eq:                         ; the old name's drive is the new one's too
        ld a,(hl)
        inc hl
        or a
        jp z,crn_syntax
        cp '='
        jr nz,crn_eq
        call SkipSpaces
        inc hl
        ld a,(hl)
        dec hl
        cp ':'
        jr nz,crn_new
        ld a,(hl)
        and 0xDF
        sub 'A'
        cp 2
        jp nc,pp_nodrive
        ld (V_PATHDEF),a
crn_new:
        pop hl
        call ParsePath          ; the new name...
        ld a,(hl)
        cp '='
        jr nz,crn_syntax
        inc hl
        push hl
        call HasPattern
        jr c,crn_pattern
        ld hl,V_NAME
        ld de,V_NEWNAME
        ld bc,11
        ldir
        ld a,(FS_DRIVE)
        ld (V_PATHDEF),a
        ld hl,(V_DCLUS)
        ex (sp),hl
        call ParsePath          ; ...and the old one, on the same drive
        call ExpectEnd
        pop de
        ld a,(V_PATHDEF)
        ld hl,FS_DRIVE
        cp (hl)
        jr nz,crn_apart
        ld hl,(V_DCLUS)
        or a
        sbc hl,de
        jr nz,crn_apart
        call HasPattern
        jr c,crn_pattern
        call FsCheck
        call RenameFile
        ret nc
        dec a
        jr z,crn_taken
        dec a
        jp z,NoSuchFile
        ld hl,S_FileRO
        jp PrintDiscMsg
crn_taken:
        call FreshLine
        ld hl,S_RenTaken1
        call PrintStr
        ld hl,V_NEWNAME
        call PrintNameAt
        ld hl,S_NoFile2
        call PrintDiscText
        jp NewLine
crn_syntax:
        ld hl,S_RenSyntax
        jp Fail
crn_pattern:
        ld hl,S_RenName
        jp Fail
crn_apart:
        ld hl,S_RenApart
        jp Fail

; SAVE pages file: pages of 256 bytes of the last program's memory from
; 0x0100 on written as the file, as CP/M's SAVE does after a program (a
; debugger, a loader) has left something there.
CmdSave:
        ld de,S_NeedPages
        call ArgDec
        ld a,d
        or a
        jr nz,cs_many
        push de
        call ParsePath
        call ExpectEnd
        call HasPattern
        jr c,cs_pattern
        ld a,(V_USER)
        call MakeFile
        pop de
        jr nc,cs_made
        dec a                   ; (no room: said already)
        ret nz
        ld hl,S_FileRO
        jp PrintDiscMsg
cs_made:
        sla e                   ; 2 records a page
        rl d
        ld (V_CNT),de
        ld hl,0
cs_record:
        ld de,(V_CNT)
        or a
        sbc hl,de
        add hl,de
        jr z,cs_done
        push hl
        call RecordAddress
        ex de,hl
        ld de,V_REC
        ld bc,128
        call UserCopyIn
        pop hl
        push hl
        call FileWrite
        pop hl
        jr c,cs_full
        inc hl
        jr cs_record
cs_full:
        call FsFlush
        ld hl,S_DiscFull
        jp PrintDiscMsg
cs_done:
        jp FsFlush
cs_many:
        ld hl,S_NeedPages
        jp Fail
cs_pattern:
        ld hl,S_SaveName
        jp Fail

; A: or B: alone: the current drive, as DRIVE sets it.
CmdDriveLetter:
        call ExpectEnd
        ld a,(V_TMP+40)
        sub 'A'
        cp 2
        jp nc,pp_nodrive
        ld (V_DRIVE),a
        ret

; DRIVE [A|B]: the drive DIR, TYPE and RUN use.
CmdDrive:
        call SkipSpaces
        jr z,cdr_show
        ld a,(hl)
        and 0xDF
        sub 'A'
        cp 2
        jp nc,pp_nodrive
        ld (V_DRIVE),a
        inc hl
        ld a,(hl)
        cp ':'
        jr nz,cdr_end
        inc hl
cdr_end:
        call ExpectEnd
cdr_show:
        ld hl,S_DriveIs
        call PrintStr
        ld a,(V_DRIVE)
        add a,'A'
        call PutChar
        jp NewLine
