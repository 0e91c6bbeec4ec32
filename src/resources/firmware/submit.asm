; ==========================================================================
; Batch jobs as CP/M runs them: the lines of a job are the records of
; $$$.SUB in the user area's folder on drive A (the main folder), the
; last record the next line (its first byte the length, then the
; characters). At each prompt
; the monitor takes the last record off the file and runs it as if it had
; been typed; the file goes when it is empty. SUBMIT writes it here, and
; CP/M's own SUBMIT.COM writes it the same way; XSUB takes lines off it for
; the programs that read lines (BDOS function 10), with close (bdos.asm)
; cutting the file as CP/M's does.
; ==========================================================================

SUB_RUN:        equ 1           ; V_SUBMIT: a job runs...
SUB_CHECK:      equ 2           ; ...or perhaps: a program ended, look for one
SUBLINES:       equ 128         ; SUBMIT keeps a job's lines in RAM page
BATCHPAGE:      equ 0x80|14     ; 14 while it writes them (128 bytes each)
SUBLINE:        equ 0xDA00      ; (128) the line SUBMIT makes

; SubNext: the next line of a batch job into V_LINE; carry when there is
; none. A key pressed meanwhile stops the job. Taking a line off is a disc
; change, written at once. After a program (SUB_CHECK) the disc is only
; looked at, and a failure says nothing.
SubNext:
        ld a,(V_SUBMIT)
        ld c,a
        xor a
        ld (V_SUBMIT),a         ; (a disc failure ends the job)
        ld a,c
        cp SUB_CHECK
        jr nz,sbn_running
        ld (V_QUIET),a
        ld a,(V_USER)           ; (a program may have written one there)
        ld (V_SUBUSER),a
        jr sbn_look
sbn_running:
        call KeyPoll
        jr c,sbn_stop
sbn_look:
        call SubFile
        ret c
        ld a,(V_FCB+FCB_ATTR)   ; (a read-only one could never go: no job)
        rra
        ret c
        call FileRecords
        ld a,h
        or l
        jr z,sbn_empty
        dec hl
        push hl
        call FileRead           ; the last record...
        pop hl
        ld a,h
        or l
        jr z,sbn_last
        call FileShrink         ; ...taken off
        call FsFlush
        ld a,SUB_RUN
        ld (V_SUBMIT),a
        jr sbn_line
sbn_last:
        call DeleteFiles        ; (the last line: the file goes)
sbn_line:
        ld hl,V_REC             ; the line: at most 127 characters
        ld a,(hl)
        inc hl
        cp 128
        jr c,sbn_length
        ld a,127
sbn_length:
        ld c,a
        ld b,0
        ld de,V_LINE
        or a
        jr z,sbn_end
        ldir
sbn_end:
        xor a
        ld (de),a
        ret
sbn_stop:                       ; a key: the job ends
        call SubFile
        call nc,DeleteFiles
        ld hl,S_SubStopped
        jp Fail
sbn_empty:
        call DeleteFiles
        scf
        ret

; SubFile: $$$.SUB in the job's user area of drive A (the one it was
; started in: USER in a job does not lose it) followed in V_FCB; carry
; when it is not there.
SubFile:
        xor a
        call FsSelect
        call FsNeed
        ld hl,0
        ld (V_DCLUS),hl
        ld a,(V_SUBUSER)
        call UserFolder
        ld hl,SubName
        ld de,V_NAME
        ld bc,11
        ldir
        ld a,1
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        ret c
        jp FileOpenEntry
SubName:
        defm "$$$     SUB"

; SUBMIT file [arguments]: the lines of file.SUB become a batch job:
; $1-$9 are the arguments, $$ a $, ^ and a letter a control character
; (as CP/M's SUBMIT); empty lines are left out. A job already there is
; replaced.
CmdSubmit:
        call ParsePath
        ld (V_ARGP),hl
        call HasPattern
        jp c,csu_name
        ld hl,SubName+8         ; no type given: .SUB
        call DefaultType
        call FindFile
        xor a                   ; the lines into RAM page 14
        ld (V_SUBN),a
        ld h,a
        ld l,a
        ld (V_SUBREC),hl
        ld a,128
        ld (V_SUBPOS),a
csu_line:
        call SubLine
        jr c,csu_read
        ld a,(SUBLINE)
        or a
        jr z,csu_line           ; (an empty line)
        ld a,(V_SUBN)
        cp SUBLINES
        jp nc,csu_many
        call SubPlace
        ex de,hl
        ld hl,SUBLINE
        call SubCopy
        ld hl,V_SUBN
        inc (hl)
        jr csu_line
csu_read:
        ld a,(V_SUBN)           ; the job file: record 0 the last line
        or a
        ret z
        ld hl,0
        ld (V_DCLUS),hl
        xor a
        call FsSelect
        call FsMount
        ld a,(V_USER)
        ld (V_SUBUSER),a
        call UserFolder
        ld hl,SubName
        ld de,V_NAME
        ld bc,11
        ldir
        ld a,(V_USER)
        call MakeFile
        jr c,csu_nojob
        ld hl,0
csu_write:
        push hl
        ld a,(V_SUBN)
        dec a
        sub l
        call SubPlace
        ld de,V_REC
        call SubCopy
        pop hl
        push hl
        call FileWrite
        pop hl
        jr c,csu_full
        inc hl
        ld a,(V_SUBN)
        cp l
        jr nz,csu_write
        call FsFlush
        ld a,SUB_RUN
        ld (V_SUBMIT),a
        ret
csu_full:
        call DeleteFiles        ; (no half job is left)
        ld hl,S_DiscFull
        jp PrintDiscMsg
csu_nojob:
        dec a                   ; (no room: said already)
        ret nz
        ld hl,S_FileRO
        jp PrintDiscMsg
csu_many:
        ld hl,S_SubMany
        jp Fail
csu_name:
        ld hl,S_SubName
        jp Fail

; SubPlace: HL = line A's place in RAM page 14, which is mapped into
; slot 2 meanwhile (SubCopy puts RAM page 2 back).
SubPlace:
        ld h,a
        ld l,0
        srl h
        rr l
        set 7,h
        ld a,BATCHPAGE
        out (P_BANK2),a
        ret

; SubCopy: 128 bytes from HL to DE, then slot 2 back at rest.
SubCopy:
        ld bc,128
        ldir
        jp RestBank

; SubLine: the next line of the file in V_FCB, its arguments replaced,
; into SUBLINE as a job's record: the length, the characters, zeros.
; Carry at the end of the file.
SubLine:
        ld hl,SUBLINE
        ld de,SUBLINE+1
        ld bc,127
        ld (hl),0
        ldir
sl_char:
        call SubChar
        jr c,sl_eof
        cp 10
        ret z
        cp 13
        jr z,sl_char
        cp '$'
        jr z,sl_dollar
        cp '^'
        jr nz,sl_put
        call SubChar            ; ^ and a letter: a control character
        jr c,sl_eof
        ld c,a
        and 0xDF
        sub 'A'
        cp 26
        ld a,c
        jr nc,sl_caret
        and 0x1F
        jr sl_put
sl_caret:
        push af
        ld a,'^'
        call SubPut
        pop af
        jr sl_put
sl_dollar:
        call SubChar            ; $1-$9 an argument, $$ a $
        jr c,sl_eof
        cp '$'
        jr z,sl_put
        ld c,a
        sub '1'
        cp 9
        jr c,sl_arg
        ld a,'$'
        call SubPut
        ld a,c
sl_put:
        call SubPut
        jr sl_char
sl_arg:
        call SubArg
sl_args:
        ld a,(hl)
        or a
        jr z,sl_char
        cp ' '
        jr z,sl_char
        call SubPut
        inc hl
        jr sl_args
sl_eof:                         ; the last line needs no line end
        ld a,(SUBLINE)
        cp 1
        ret

; SubPut: A onto the line. A line longer than 126 characters ends the
; command. Keeps BC HL.
SubPut:
        push hl
        push bc
        ld b,a
        ld hl,SUBLINE
        ld a,(hl)
        cp 126
        jr nc,sp_long
        inc (hl)
        inc a
        add a,l
        ld l,a
        ld (hl),b
        pop bc
        pop hl
        ret
sp_long:
        ld hl,S_SubLong
        jp Fail

; SubArg: HL = argument A + 1 (0 = $1) of the SUBMIT line, or its end.
SubArg:
        ld hl,(V_ARGP)
        ld b,a
        inc b
sa_word:
        call SkipSpaces
        dec b
        ret z
sa_skip:
        ld a,(hl)
        or a
        ret z
        cp ' '
        jr z,sa_word
        inc hl
        jr sa_skip

; SubChar: A = the next character of the file in V_FCB; carry at its end
; (a CP/M end-of-text mark, 0x1A, ends it too) and from then on. Keeps
; BC HL.
SubChar:
        push hl
        ld a,(V_SUBPOS)
        cp 128
        jr c,sc_have
        jr nz,sc_end            ; (the end came before)
        ld hl,(V_SUBREC)        ; the next record
        push hl
        inc hl
        ld (V_SUBREC),hl
        pop hl
        push bc
        call FileRead
        pop bc
        jr c,sc_ended
        xor a
sc_have:
        ld l,a
        inc a
        ld (V_SUBPOS),a
        ld h,0
        ld de,V_REC
        add hl,de
        ld a,(hl)
        cp 0x1A
        jr z,sc_ended
        pop hl
        or a
        ret
sc_ended:
        ld a,0xFF
        ld (V_SUBPOS),a
sc_end:
        pop hl
        scf
        ret
