; ==========================================================================
; Running CP/M 2.2 programs: RUN loads a .COM file at 0x0100 of a machine
; of its own: RAM pages 10-13 in all four slots. The top 512 bytes of RAM
; page 13 (0xFE00-0xFFFF) hold what CP/M programs call: the BDOS entry at
; 0xFE06 (also at 0x0005, and 0x0006 holds it: the program area ends
; there), the BIOS jump table at 0xFF00 (0x0001 points at its warm boot
; entry), the disc parameter block and the allocation vector. Those
; entries switch the firmware back in (flash pages 0 and 1, RAM pages 2
; and 3), carry out the call on the firmware's stack and return.
;
; While the program runs the processor takes interrupts in mode 2 with
; I = 0xFE: the vector at 0xFEFF/0xFF00 leads to the firmware's interrupt
; handler the same way, so 0x0038 stays free for the program (debuggers
; put a breakpoint instruction there).
;
; The program ends with a jump to 0x0000 (warm boot), BDOS function 0, a
; RET from its first level, Ctrl+C at the start of a line it reads, or Esc
; held down for a second; whatever it changed on the discs is written then
; and the prompt comes back.
; ==========================================================================

UPAGE0:         equ 0x80|10     ; the program's RAM pages, slot by slot
UPAGE1:         equ 0x80|11
UPAGE2:         equ 0x80|12
UPAGE3:         equ 0x80|13
UTOP:           equ 0xFE00      ; the system's part of the program's memory
UBDOS:          equ 0xFE06
UBIOS:          equ 0xFF00
UCCP:           equ UBDOS-0x806 ; where programs that look for the CCP find its
UCCP2:          equ UBIOS-0x1600 ; entries: 0x800 below the BDOS (0xF600), or
                                ; 0x1600 below the BIOS (0xE900), as on CP/M
TPA_BYTES:      equ UBDOS-0x0100 ; the longest program

; UserPages: slots 0-2 show the program's pages again. Written out in
; place, never called: until they show them, a push to a stack below
; 0xC000 would land in the firmware's memory.
UserPages: macro
        ld a,UPAGE0
        out (P_BANK0),a
        ld a,UPAGE1
        out (P_BANK1),a
        ld a,UPAGE2
        out (P_BANK2),a
        endm

; FirmwarePages: slots 0-2 show the firmware (flash pages 0 and 1, RAM
; page 2); slot 3 still shows the program's top page.
FirmwarePages: macro
        xor a
        out (P_BANK0),a
        inc a
        out (P_BANK1),a
        ld a,BANK2_REST
        out (P_BANK2),a
        endm

; ------------------------------------------------------------ the program's top page
; Assembled for 0xFE00, kept here and copied there by RUN.
UTemplate:
        org UTOP
        defb 0,0,0,0,0,0        ; serial number
        jp UBdosTr              ; 0xFE06: the BDOS

; BDOS: C = function, DE = parameter; returns HL, A = L, B = H.
UBdosTr:
        ld a,i                  ; P/V: interrupts were on
        di
        push af
        ld hl,0
        add hl,sp
        FirmwarePages
        jp FwBdos
UBdosRet:                       ; SP = the program's, HL = result
        UserPages
        pop af
        ld a,l
        ld b,h
        ret po
        ei
        ret

; BIOS console entries: B = entry number, C = character; keep BC DE HL.
UConst:
        push hl
        push de
        push bc
        ld b,2
        jr UBiosTr
UConin:
        push hl
        push de
        push bc
        ld b,3
        jr UBiosTr
UConout:
        push hl
        push de
        push bc
        ld b,4
UBiosTr:
        ld a,i
        di
        push af
        ld hl,0
        add hl,sp
        FirmwarePages
        jp FwBios
UBiosRet:                       ; A = result
        UserPages
        pop af
        ld a,l
        pop bc
        pop de
        pop hl
        ret po
        ei
        ret

UWboot:
        di
        FirmwarePages
        jp RunEnd

; The CCP's entries (CcpStub at UCCP and UCCP2): a program, or a resident extension
; such as XSUB on its own warm boot, goes back to the prompt there without
; a warm boot, leaving page zero and the BIOS jump table as they are.
UCcp:
        di
        FirmwarePages
        jp FwCcp

; A warm boot as the program's BIOS jump table has it (function 0, Ctrl+C):
; through WBOOT, which a resident extension may have taken over.
UWarm:
        UserPages
        ei                      ; (Esc held down still stops what runs there)
        jp UBIOS+3

; Interrupts while the program runs (mode 2).
UInt:
        push af
        push hl
        ld hl,0
        add hl,sp
        FirmwarePages
        jp FwInt
UIntRet:
        UserPages
        pop hl
        pop af
        ei
        reti

; The program's first instruction.
UStart:
        UserPages
        ei
        jp 0x0100

; The BIOS entries that need nothing of the firmware.
UList:                          ; LIST, PUNCH: the output goes nowhere
UNone:                          ; HOME, SETTRK, SETSEC, SETDMA
        ret
UReader:
        ld a,0x1A               ; READER: always the end of the file
        ret
USeldsk:
        ld hl,0                 ; SELDSK: no disc for sector access
        ret
UErr:
        ld a,1                  ; READ, WRITE: refused
        ret
UListst:
        ld a,0xFF               ; LISTST: ready
        ret
USectran:
        ld h,b
        ld l,c
        ret

        defs 0xFEFF-$,0
        defb UInt&255           ; 0xFEFF: the interrupt vector's low byte
; 0xFF00: the BIOS. BOOT's first byte is the vector's high byte (0xFE,
; "CP n"); calling it does a warm boot.
        defb 0xFE,0x00,0x00
        jp UWboot               ; 0xFF03 WBOOT
        jp UConst               ; 0xFF06 CONST
        jp UConin               ; 0xFF09 CONIN
        jp UConout              ; 0xFF0C CONOUT
        jp UList                ; LIST
        jp UList                ; PUNCH
        jp UReader              ; READER
        jp UNone                ; HOME
        jp USeldsk              ; SELDSK
        jp UNone                ; SETTRK
        jp UNone                ; SETSEC
        jp UNone                ; SETDMA
        jp UErr                 ; READ
        jp UErr                 ; WRITE
        jp UListst              ; LISTST
        jp USectran             ; SECTRAN
UTopEnd:
UDpb:           equ 0xFF40      ; filled by BDOS function 31...
UAlv:           equ 0xFF50      ; ...and 27 (176 bytes at most)
        org UTemplate+UTopEnd-UTOP
UTemplateEnd:

; ------------------------------------------------------------ entering the firmware

; FwBdos: from UBdosTr: HL = the program's SP, C = function, DE = parameter.
FwBdos:
        ld a,BANK3_RAM
        out (P_BANK3),a
        ld sp,(V_RUNSP)
        push hl
        im 1
        ei
        ld (V_USERDE),de
        ld (V_ERRSP),sp
        ld hl,BdosError
        ld (V_ERRGO),hl
        call BdosCall
BdosBack:
        di
        pop de
        ld a,(V_ABORT)
        or a
        jp nz,RunAbort
        ld a,UPAGE3
        out (P_BANK3),a
        ex de,hl
        ld sp,hl
        ex de,hl
        im 2
        jp UBdosRet
BdosError:                      ; a disc failure (already reported)
        ld hl,0x00FF
        jr BdosBack

; FwBios: from UBiosTr: HL = the program's SP, B = entry, C = character.
FwBios:
        ld a,BANK3_RAM
        out (P_BANK3),a
        ld sp,(V_RUNSP)
        push hl
        im 1
        ei
        ld a,b
        cp 2
        jr z,fb_const
        cp 3
        jr z,fb_conin
        ld a,c
        call ConOut
        jr fb_back
fb_const:
        call ConStatus
        jr fb_back
fb_conin:
        call ConIn
fb_back:
        ld l,a
        di
        pop de
        ld a,(V_ABORT)
        or a
        jp nz,RunAbort
        ld a,UPAGE3
        out (P_BANK3),a
        ex de,hl
        ld sp,hl
        ex de,hl
        im 2
        jp UBiosRet

; FwInt: from UInt: HL = the program's SP (AF and HL are on it).
FwInt:
        ld a,BANK3_RAM
        out (P_BANK3),a
        ld sp,(V_RUNSP)
        push hl
        push bc
        push de
        call IsrWork
        pop de
        pop bc
        ld a,(V_ABORT)
        or a
        jp nz,RunAbort
        pop hl
        ld a,UPAGE3
        out (P_BANK3),a
        ld sp,hl
        jp UIntRet

; StartProgram: the program is in place: run it. V_RUNSP is the stack the
; firmware uses meanwhile (the caller's).
StartProgram:
        di
        pop hl                  ; (this call does not return)
        ld (V_RUNSP),sp
        ld a,1
        ld (V_RUNNING),a
        xor a
        ld (V_ABORT),a
        ld (V_CONHAVE),a
        call TermReset
        ld a,UTOP/256
        ld i,a
        im 2
        ld a,UPAGE3
        out (P_BANK3),a
        ld sp,UTOP              ; the program's stack; a RET ends it
        ld hl,0
        push hl
        jp UStart

; RunEnd: the program has ended (warm boot); RunAbort: Esc stopped it;
; FwCcp: the program (or a resident extension) went to the CCP's entry:
; the next program keeps page zero's jumps and the BIOS jump table.
FwCcp:
        ld c,1
        jr re_quiet
RunAbort:
        ld hl,S_Stopped
        jr re_system
RunEnd:
        ld c,0
re_quiet:
        ld hl,0
        jr re_ccp
re_system:
        ld c,0
re_ccp:
        di
        ld sp,STACKTOP
        im 1
        ld a,BANK3_RAM
        out (P_BANK3),a
        ld a,c
        ld (V_KEEPSYS),a
        call RestBank
        xor a
        ld (V_RUNNING),a
        ld (V_ABORT),a
        call TermReset          ; (a program may have left reverse video on)
        push hl
        ld hl,3                 ; the IOBYTE for the next program
        call UserGet
        ld (V_IOBYTE),a
        pop hl
        ei
        push hl
        ld hl,Monitor
        ld (V_ERRGO),hl
        ld (V_ERRSP),sp
        call FsFlushAll
        call FreshLine
        pop hl
        ld a,h
        or l
        call nz,PrintLine
        ld a,(V_SUBMIT)         ; perhaps it left a batch job ($$$.SUB)
        or a
        jp nz,Monitor
        ld a,(FS_DRIVE)         ; only a disc the program used in drive A
        or a                    ; can have one
        ld a,(FS_MOUNTED)
        jr z,re_check
        ld a,(FS_A+FS_MOUNTED-FS)
re_check:
        or a
        jp z,Monitor
        ld a,SUB_CHECK
        ld (V_SUBMIT),a
        jp Monitor

; RunWarm: a warm boot through the program's BIOS jump table (WBOOT);
; when that is no longer a jump (the program wrote over it), the program
; ends here.
RunWarm:
        di
        ld hl,UBIOS+3
        call UserGet
        cp 0xC3
        jp nz,RunEnd
        ld a,UPAGE3
        out (P_BANK3),a
        ld sp,UTOP
        im 2
        jp UWarm

; ------------------------------------------------------------ the program's memory

; UserMap: the program's address HL mapped into slot 2: HL = its address
; there. Changes A.
UserMap:
        ld a,h
        rlca
        rlca
        and 3
        add a,UPAGE0
        out (P_BANK2),a
        ld a,h
        and 0x3F
        or 0x80
        ld h,a
        ret

; UserGet: A = the program's byte at HL. UserPut: A stored there.
; Preserve BC DE HL.
UserGet:
        push hl
        call UserMap
        ld a,(hl)
        jr up_rest
UserPut:
        push hl
        push af
        call UserMap
        pop af
        ld (hl),a
up_rest:
        pop hl
        push af
        call RestBank
        pop af
        ret

; UserCopyIn: BC bytes from the program's HL to DE (in RAM page 3).
UserCopyIn:
        ld a,b
        or c
        ret z
        call UserMap
uci_loop:
        ldi
        jp po,RestBank
        ld a,h
        cp 0xC0
        jr nz,uci_loop
        in a,(P_BANK2)          ; on into the next page
        inc a
        out (P_BANK2),a
        ld h,0x80
        jr uci_loop

; UserCopyOut: BC bytes from HL (in RAM page 3) to the program's DE.
UserCopyOut:
        ld a,b
        or c
        ret z
        ex de,hl
        call UserMap
        ex de,hl
uco_loop:
        ldi
        jp po,RestBank
        ld a,d
        cp 0xC0
        jr nz,uco_loop
        in a,(P_BANK2)
        inc a
        out (P_BANK2),a
        ld d,0x80
        jr uco_loop

; ------------------------------------------------------------ the console

; ConStatus: A = 0xFF when a key waits, else 0.
ConStatus:
        ld a,(V_CONHAVE)
        or a
        ld a,0xFF
        ret nz
        call ConPoll
        jr nc,cs_none
        ld (V_CONKEY),a         ; kept for the read that follows
        ld a,1
        ld (V_CONHAVE),a
        ld a,0xFF
        ret
cs_none:
        xor a
        ret

; ConPoll: carry and A = a key for a CP/M program if one was pressed. The
; cursor keys give the control keys CP/M editors use (Ctrl+E up, Ctrl+X
; down, Ctrl+S left, Ctrl+D right), Delete gives 0x7F; other keys above
; 0x7F give nothing. Keeps BC DE HL.
ConPoll:
        push bc
        push de
        push hl
cpo_again:
        call KeyPoll
        jr nc,cpo_none
        cp 0x80
        jr c,cpo_key
        ld hl,ConKeys
        ld b,5
cpo_map:
        cp (hl)
        inc hl
        jr z,cpo_mapped
        inc hl
        djnz cpo_map
        jr cpo_again
cpo_mapped:
        ld a,(hl)
cpo_key:
        scf
cpo_none:
        pop hl
        pop de
        pop bc
        ret
ConKeys:
        defb K_UP,0x05,K_DOWN,0x18,K_LEFT,0x13,K_RIGHT,0x04,K_DEL,0x7F

; ConIn: A = the next key, waiting for it (the console idles meanwhile);
; Esc held down ends the program.
ConIn:
        ld a,(V_CONHAVE)
        or a
        jr z,ci_wait
        xor a
        ld (V_CONHAVE),a
        ld a,(V_CONKEY)
        ret
ci_wait:
        call ConPoll
        ret c
        ld a,(V_ABORT)
        or a
        jp nz,RunAbort
        push bc
        push de
        push hl
        call Idle
        pop hl
        pop de
        pop bc
        ei
        halt
        jr ci_wait

; ------------------------------------------------------------ the BDOS

; BdosCall: function C with parameter DE; HL = the result.
BdosCall:
        ld a,c
        cp BDOS_COUNT
        ld hl,0
        ret nc
        ld l,a
        add hl,hl
        ld bc,BdosTable
        add hl,bc
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ld a,e                  ; most functions want E
        jp (hl)

BdosTable:
        defw RunWarm,B_ConIn,B_ConOut,B_Reader,B_Nothing,B_Nothing,B_Direct,B_IoGet
        defw B_IoSet,B_Print,B_ReadLine,B_ConStat,B_Version,B_ResetDisc,B_Select,B_Open
        defw B_Close,B_First,B_Next,B_Delete,B_ReadSeq,B_WriteSeq,B_Make,B_Rename
        defw B_Login,B_Current,B_SetDma,B_Alloc,B_Protect,B_RoVec,B_Attr,B_Dpb
        defw B_User,B_ReadRand,B_WriteRand,B_Size,B_SetRand,B_ResetDrv,B_Nothing,B_Nothing
        defw B_WriteRand
BDOS_COUNT:     equ ($-BdosTable)/2

RetFF:
        ld a,0xFF
RetA:
        ld l,a
        ld h,0
        ret
B_Nothing:
        xor a
        jr RetA
B_Reader:
        ld a,0x1A
        jr RetA
B_Version:
        ld hl,0x0022
        ret
B_ConIn:
        call ConIn
        call EchoKey
        jr RetA
B_ConOut:
        call ConOut
        jr B_Nothing
B_ConStat:
        call ConStatus
        jr RetA
B_Direct:
        cp 0xFF
        jr z,bd_in
        cp 0xFE
        jr z,B_ConStat
        cp 0xFD
        jr z,bd_wait
        call ConOut
        jr B_Nothing
bd_in:
        call ConStatus
        or a
        jr z,RetA
bd_wait:
        call ConIn
        jr RetA

; EchoKey: key A shown as typed (control keys other than CR, LF, BS and
; tab are not). Keeps A.
EchoKey:
        push af
        cp 0x20
        jr nc,ek_show
        cp 13
        jr z,ek_show
        cp 10
        jr z,ek_show
        cp 8
        jr z,ek_show
        cp 9
        jr nz,ek_end
ek_show:
        call ConOut
ek_end:
        pop af
        ret

B_Print:                        ; the text at DE up to a '$'
        ex de,hl
bp_next:
        call UserGet
        cp '$'
        jr z,B_Nothing
        call ConOut
        inc hl
        jr bp_next

; Read console buffer: DE = buffer (its first byte the room), the line
; with its length in the second byte; a full buffer ends the line. As
; CP/M's: Backspace (Ctrl+H) and Delete rub out, Ctrl+X and Ctrl+U start
; the line again, Ctrl+E goes on on a new row, Ctrl+R types the line again
; below, Ctrl+P (the printer's echo: there is no printer) is taken, Ctrl+C
; at the start of the line ends the program, CR or LF end the line (a CR
; is echoed). Every other character goes into the buffer, control
; characters too (Ctrl+Z ends an editor's insert mode): they show as ^ and
; a letter.
B_ReadLine:
        ld a,d
        or e
        jr nz,brl_buf
        ld de,(V_DMA)
        ld (V_USERDE),de
brl_buf:
        ex de,hl
        call UserGet
        ld (V_RLMAX),a
        xor a
        ld (V_RLLEN),a
        call brl_row
brl_key:
        ld a,(V_RLLEN)          ; full: the end
        ld hl,V_RLMAX
        cp (hl)
        jp nc,brl_end
        call ConIn
        cp 13
        jp z,brl_end
        cp 10
        jp z,brl_end
        cp 8
        jr z,brl_rub
        cp 0x7F
        jr z,brl_rub
        cp 0x18                 ; Ctrl+X
        jr z,brl_kill
        cp 0x15                 ; Ctrl+U
        jr z,brl_kill
        cp 0x05                 ; Ctrl+E
        jr z,brl_eol
        cp 0x12                 ; Ctrl+R
        jr z,brl_retype
        cp 0x10                 ; Ctrl+P
        jr z,brl_key
        cp 3
        jr nz,brl_char
        ld a,(V_RLLEN)
        or a
        jp z,RunWarm
        ld a,3
brl_char:
        ld c,a
        ld hl,V_RLLEN
        inc (hl)
        ld e,(hl)
        ld d,0
        ld hl,(V_USERDE)
        inc hl
        add hl,de
        call UserPut
        call EchoChar
        jr brl_key
brl_rub:
        ld a,(V_RLLEN)
        or a
        jr z,brl_key
        dec a
        ld (V_RLLEN),a
        call brl_back
        jr brl_key
brl_kill:
        ld a,(V_RLBASE)         ; what this row shows of the line out...
        ld (V_RLLEN),a
        call brl_back
        xor a                   ; ...and the line empty
        ld (V_RLLEN),a
        ld (V_RLBASE),a
        jr brl_key
brl_eol:
        call NewLine
        ld a,(V_RLLEN)
        ld (V_RLBASE),a
        xor a
        ld (V_RLCOL),a
        jp brl_key
brl_retype:
        ld a,'#'
        call ConOut
        call NewLine
        call brl_row
        ld hl,(V_USERDE)
        inc hl
        ld a,(V_RLLEN)
        or a
        jp z,brl_key
        ld b,a
brl_again:
        inc hl
        call UserGet
        call EchoChar
        djnz brl_again
        jp brl_key
brl_row:                        ; the line starts on this row
        xor a
        ld (V_RLBASE),a
        ld a,(V_CURCOL)
        ld (V_RLCOL),a
        ret
brl_end:
        ld a,13
        call ConOut
        ld hl,(V_USERDE)
        inc hl
        ld a,(V_RLLEN)
        call UserPut
        jp B_Nothing

; brl_back: the cursor back to where the line's characters up to V_RLLEN
; end on this row, what it passes rubbed out (a tab and a control
; character's ^X take their room).
brl_back:
        ld a,(V_RLBASE)
        ld c,a
        ld a,(V_RLLEN)
        sub c
        ret c                   ; (on an earlier row: it stays there)
        ld b,a
        ld a,(V_RLCOL)
        ld e,a
        ld hl,(V_USERDE)
        inc hl
        ld a,c
        add a,l
        ld l,a
        jr nc,bb_count
        inc h
bb_count:
        ld a,b
        or a
        jr z,bb_erase
        inc hl
        call UserGet
        inc e
        cp 9
        jr z,bb_tab
        cp 0x20
        jr nc,bb_next
        inc e                   ; ^X
        jr bb_next
bb_tab:
        ld a,e                  ; to the next multiple of 8
        dec a
        or 7
        inc a
        ld e,a
bb_next:
        dec b
        jr bb_count
bb_erase:
        ld a,(V_CURCOL)
        cp e
        ret c
        ret z
        ld a,8
        call ConOut
        ld a,' '
        call ConOut
        ld a,8
        call ConOut
        jr bb_erase

; EchoChar: character A of a line as function 10 shows it: a control
; character other than tab as ^ and its letter. Keeps BC HL.
EchoChar:
        cp 9
        jp z,ConOut
        cp 0x20
        jp nc,ConOut
        push af
        ld a,'^'
        call ConOut
        pop af
        add a,0x40
        jp ConOut

B_SetDma:
        ld (V_DMA),de
        jp B_Nothing

B_Current:
        ld a,(V_CDRIVE)
        jp RetA

; Get or set the user number (0-15): E = 0xFF asks.
B_User:
        inc a
        jr z,bu_get
        dec a
        and 0x0F
        ld (V_PUSER),a
        jp B_Nothing
bu_get:
        ld a,(V_PUSER)
        jp RetA

; The IOBYTE at 0x0003: kept there from one program to the next and
; answered, although every device is the console.
B_IoGet:
        ld hl,3
        call UserGet
        jp RetA
B_IoSet:
        ld hl,3
        call UserPut
        jp B_Nothing

B_Select:
        cp 2
        jp nc,RetFF
        ld (V_CDRIVE),a
        call FsSelect
        call FsNeed
        jp B_Nothing

B_ResetDisc:
        call FsFlushAll
        call FsForgetAll
        xor a
        ld (V_CDRIVE),a
        ld hl,0x0080
        ld (V_DMA),hl
        jp B_Nothing

B_ResetDrv:
        ld a,e
        and 3
        ld (V_TMPB),a
        ld a,(FS_DRIVE)
        push af
        xor a
        call brd_drive
        ld a,1
        call brd_drive
        pop af
        call FsSelect
        jp B_Nothing
brd_drive:
        ld hl,V_TMPB
        rrc (hl)
        ret nc
        call FsSelect
        call FsFlush
        jp FsForget

B_Login:                        ; the drives in use
        ld a,(FS_DRIVE)
        push af
        xor a
        call FsSelect
        ld a,(FS_MOUNTED)
        ld (V_TMPB),a
        ld a,1
        call FsSelect
        ld a,(FS_MOUNTED)
        or a
        jr z,bl_nob
        ld a,2
bl_nob:
        ld hl,V_TMPB
        or (hl)
        ld (hl),a
        pop af
        call FsSelect
        ld a,(V_TMPB)
        jp RetA

B_Protect:
        ld a,(V_CDRIVE)
        call FsSelect
        ld a,1
        ld (FS_RO),a
        jp B_Nothing

B_RoVec:
        ld a,(V_CDRIVE)         ; (only the current drive can have been protected)
        call FsSelect
        ld a,(FS_RO)
        or a
        jp z,RetA
        ld a,(V_CDRIVE)
        inc a
        jp RetA

; ------------------------------------------------------------ files

; FcbIn: the program's FCB at V_USERDE into V_FCB. FcbOut33/36 back.
FcbIn:
        ld hl,(V_USERDE)
        ld de,V_FCB
        ld bc,36
        jp UserCopyIn
FcbOut33:
        ld bc,33
        jr fco_copy
FcbOut36:
        ld bc,36
fco_copy:
        ld hl,V_FCB
        ld de,(V_USERDE)
        jp UserCopyOut

; FcbDrive: the FCB's drive (0 the current one, 1 A, 2 B) in use and
; mounted, the folder the program runs in as V_DCLUS, its name (bit 7 of
; each character cleared, letters upper-cased) as V_NAME. Carry for a drive
; that is not there.
FcbDrive:
        ld a,(V_FCB)
        and 0x1F
        jr nz,fd_given
        ld a,(V_CDRIVE)
        inc a
fd_given:
        dec a
        cp 2
        ccf
        ret c
        call FsSelect
        call FsNeed
        call ProgramFolder
        ld hl,V_FCB+1
        ld de,V_NAME
        ld b,11
        call fd_name
        ld a,(V_PUSER)          ; the program's user area
        call UserFolder
        or a
        ret
fd_name:
        ld a,(hl)
        and 0x7F
        cp 'a'
        jr c,fd_upper
        cp 'z'+1
        jr nc,fd_upper
        sub 0x20
fd_upper:
        ld (de),a
        inc hl
        inc de
        djnz fd_name
        ret

; ProgramFolder: V_DCLUS = the folder the program's files are in on the
; drive in use (FS_CWD). A folder whose first entry is not its own "."
; is no longer on the disc (another disc went in): the main folder is
; used from then on, never what now fills that cluster.
ProgramFolder:
        ld hl,(FS_CWD)
        ld (V_DCLUS),hl
        ld a,h
        or l
        ret z
        call ClusterOk
        jr c,pf_root
        ld hl,0
        call DirEntryPtr
        jr c,pf_root
        ld a,(hl)
        cp '.'
        jr nz,pf_root
        inc hl
        ld a,(hl)
        cp ' '
        jr nz,pf_root
        ld bc,10                ; the attributes: a folder
        add hl,bc
        bit 4,(hl)
        jr z,pf_root
        ld bc,15                ; its first cluster: this one
        add hl,bc
        ld e,(hl)
        inc hl
        ld d,(hl)
        ld hl,(FS_CWD)
        or a
        sbc hl,de
        ret z
pf_root:
        ld hl,0
        ld (FS_CWD),hl
        ld (V_DCLUS),hl
        ret

; FcbOpened: the file of an opened FCB in use again; carry when the FCB
; was never opened.
FcbOpened:
        ld a,(V_FCB+FCB_MAGIC)
        cp FCB_OPEN
        scf
        ret nz
        ld a,(V_FCB+FCB_DRIVE)
        cp 2
        ccf
        ret c
        call FsSelect
        call FsNeed
        or a
        ret

; ExtentStart: HL = the first record of the FCB's extent: S2 x 4096 +
; EX x 128.
ExtentStart:
        ld a,(V_FCB+FCB_EX)
        and 0x1F
        ld h,a
        ld l,0
        srl h
        rr l
        ld a,(V_FCB+FCB_S2)
        rlca
        rlca
        rlca
        rlca
        and 0xF0
        or h
        ld h,a
        ret

; FcbPos: HL = the record the FCB's sequential position names.
FcbPos:
        call ExtentStart
        ld a,(V_FCB+FCB_CR)
        and 0x7F
        ld e,a
        ld d,0
        add hl,de
        ret

; FcbSetPos: the FCB's sequential position becomes record HL, and its
; record count that of the extent it is in.
FcbSetPos:
        ld a,h
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        ld e,a                  ; (S2's write flag, bit 7, stays)
        ld a,(V_FCB+FCB_S2)
        and 0x80
        or e
        ld (V_FCB+FCB_S2),a
        ld a,l
        and 0x7F
        ld (V_FCB+FCB_CR),a
        add hl,hl               ; H = record / 128
        ld a,h
        and 0x1F
        ld (V_FCB+FCB_EX),a
; FcbSetRC: the record count of the FCB's extent: how many of its 128
; records the file has.
FcbSetRC:
        call ExtentStart
        push hl
        call FileRecords
        pop de                ; HL = the file's records, DE = the extent's first
        or a
        sbc hl,de
        ld a,0
        jr c,fsr_set
        ld a,h
        or a
        ld a,0x80
        jr nz,fsr_set
        ld a,l
        cp 0x80
        jr c,fsr_set
        ld a,0x80
fsr_set:
        ld (V_FCB+FCB_RC),a
        ret

; FcbAttrNames: the entry's read-only and system attributes as bit 7 of
; the FCB's first two type characters.
FcbAttrNames:
        ld a,(V_FCB+FCB_ATTR)
        ld hl,V_FCB+9
        rra
        jr nc,fan_ro
        set 7,(hl)
fan_ro:
        inc hl
        and 0x03                ; hidden or system
        ret z
        set 7,(hl)
        ret

B_Open:
        call FcbIn
        call FcbDrive
        jp c,RetFF
        ld a,1
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        jp c,RetFF
        call FileOpenEntry
        ld a,0x80               ; module 0 and the write flag, as CP/M
        ld (V_FCB+FCB_S2),a     ; leaves S2 (garbage there moved the records)
        call DpbGeom            ; the extent asked for must be there
        ld a,(V_FCB+FCB_EX)
        and 0x1F
        ld (V_FCB+FCB_EX),a
        ld l,a
        ld h,0
        ld a,(V_WIDE)
        or a
        jr nz,bo_entry
        srl l                   ; (two extents an entry)
bo_entry:
        call EntryExtent
        jp c,RetFF
        call FcbAttrNames
        call FcbSetRC
        call FcbOut33
        jp B_Nothing

; Close: the file's changes written. As on CP/M, an FCB that wrote (its
; write flag, bit 7 of S2, clear) and whose record count in the file's
; last extent is lower than the file has, cuts the file there: CP/M's
; close writes the record count back into the folder entry, and the CCP,
; SUBMIT and XSUB take a batch job's lines off $$$.SUB that way.
B_Close:
        call FcbIn
        call FcbOpened
        jp c,RetFF
        ld a,(V_FCB+FCB_S2)
        rla
        jr c,bcl_flush
        call ExtentStart        ; the records up to the FCB's count
        ld a,(V_FCB+FCB_RC)
        cp 0x81
        jr nc,bcl_flush
        ld e,a
        ld d,0
        add hl,de
        push hl
        call FileRecords
        pop de
        or a
        sbc hl,de
        jr z,bcl_flush          ; as long as the file...
        jr c,bcl_flush          ; ...or longer
        ld bc,0x81
        sbc hl,bc
        jr nc,bcl_flush         ; (another extent than the file's last)
        ex de,hl
        call FileShrink
        call FcbOut33
bcl_flush:
        call FsFlush
        jp B_Nothing

B_Make:
        call FcbIn
        call FcbDrive
        jp c,RetFF
        call NewNameOk
        jp c,RetFF
        ld a,(V_PUSER)
        call MakeFile
        jp c,RetFF
        xor a
        ld (V_FCB+FCB_RC),a
        ld a,0x80               ; module 0 and the write flag
        ld (V_FCB+FCB_S2),a
        call FcbOut33
        jp B_Nothing

; MakeFile: the file V_NAME in the folder V_DCLUS made, or emptied when
; it is there, and followed in V_FCB; the folder of user area A is made
; first when it is not there yet (V_DCLUS 0xFFFF). Carry when it cannot
; be: A = 1 when a folder or a read-only file has that name, 2 when the
; folder or the disc has no room (said on the console). Fails through
; FsFail when the disc cannot be written.
MakeFile:
        push af
        call FsCheck
        pop af
        ld hl,(V_DCLUS)
        ld b,a
        ld a,h
        and l
        inc a
        jr nz,mf_folder
        ld a,b
        call MakeUserFolder
        ld a,2
        ret c                   ; (said)
mf_folder:
        call DirFindName
        jr c,mf_new
        ld bc,11
        add hl,bc
        ld a,(hl)
        and 0x11                ; a folder or a read-only file stays
        ld a,1
        scf
        ret nz
        ccf
        sbc hl,bc
        call FileOpenEntry
        call FileTruncate
        or a
        ret
mf_new:
        call DirNewEntry
        jp nc,FileOpenEntry
mf_nofolder:
        ld hl,S_FolderFull
        call PrintDiscMsg
        ld a,2
        scf
        ret

; NewNameOk: carry when V_NAME cannot name a new file: a PC reads only
; letters, digits and some punctuation in a name, which starts with one of
; them (a name of zeros or control codes would hide the folder's later
; entries, a '?' is a pattern, not a name).
NewNameOk:
        ld hl,V_NAME
        ld a,(hl)
        cp ' '
        scf
        ret z
        ld b,11
nno_next:
        ld a,(hl)
        cp ' '
        jr z,nno_ok
        cp '?'
        scf
        ret z
        call NameChar
        ret c
nno_ok:
        inc hl
        djnz nno_next
        or a
        ret

; FsCheck: the drive in use may be written (checked once a mount).
FsCheck:
        ld a,(FS_WOK)
        or a
        ret nz
        call FsCheckWrite
        ld a,1
        ld (FS_WOK),a
        ret

B_Delete:
        call FcbIn
        call FcbDrive
        jp c,RetFF
        call FsCheck
        call DeleteFiles
        rra
        jp nc,RetFF             ; none deleted
        jp B_Nothing

; DeleteFiles: the files of the folder V_DCLUS that V_NAME names deleted
; (read-only ones stay), and the disc written. A: bit 0 set when a file
; was deleted, bit 1 when a read-only one stayed.
DeleteFiles:
        ld a,1
        ld (V_WANT),a
        xor a
        ld (V_DELETED),a
        ld hl,0
df_next:
        call DirSearch
        jr c,df_end
        push hl
        ld bc,11
        add hl,bc
        bit 0,(hl)              ; read-only: stays
        pop hl
        ld a,2
        jr nz,df_mark
        ld (hl),0xE5
        ld a,1
        ld (FS_DIRDIRTY),a
        push af
        call EntryCluster
        call FatFreeChain
        pop af
df_mark:
        ld hl,V_DELETED
        or (hl)
        ld (hl),a
        ld hl,(V_DIDX)
        inc hl
        jr df_next
df_end:
        call FsFlush
        ld a,(V_DELETED)
        ret

B_Rename:
        call FcbIn
        call FcbDrive
        jp c,RetFF
        call FsCheck
        ld hl,V_NAME            ; the old name...
        ld de,V_NEWNAME
        ld bc,11
        ldir
        ld hl,V_FCB+17          ; ...the new one ('?' keeps the old character)
        ld de,V_NAME
        ld bc,V_NEWNAME
        ld a,11
brn_new:
        push af
        ld a,(hl)
        and 0x7F
        cp '?'
        jr nz,brn_take
        ld a,(bc)
brn_take:
        ld (de),a
        inc hl
        inc de
        inc bc
        pop af
        dec a
        jr nz,brn_new
        call NewNameOk
        jp c,RetFF
        call SwapNames
        call RenameFile
        jp c,RetFF
        jp B_Nothing

; RenameFile: the file V_NAME of the folder V_DCLUS renamed V_NEWNAME and
; the disc written. A = 0; carry and A = 1 when the new name is taken, 2
; when there is no such file, 3 when it is read-only.
RenameFile:
        call SwapNames
        call DirFindName        ; the new name must be free...
        call SwapNames          ; (SwapNames keeps the flags)
        ld a,1
        ccf
        ret c
        ld (V_WANT),a           ; ...the file there
        ld hl,0
        call DirSearch
        ld a,2
        ret c
        push hl
        ld bc,11
        add hl,bc
        bit 0,(hl)
        pop hl
        ld a,3
        scf
        ret nz
        ex de,hl
        ld hl,V_NEWNAME
        ld bc,11
        ldir
        ld a,1
        ld (FS_DIRDIRTY),a
        call FsFlush
        xor a
        ret

; SwapNames: V_NAME and V_NEWNAME change places. Keeps the flags.
SwapNames:
        ld hl,V_NAME
        ld de,V_NEWNAME
        ld b,11
sn_byte:
        ld a,(de)
        ld c,(hl)
        ld (hl),a
        ld a,c
        ld (de),a
        inc hl
        inc de
        djnz sn_byte
        ret

; Set file attributes: bit 7 of t1 read-only, of t2 system.
B_Attr:
        call FcbIn
        call FcbDrive
        jp c,RetFF
        call FsCheck
        ld a,1
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        jp c,RetFF
        ld bc,11
        add hl,bc
        ld a,(hl)
        and 0xF8
        ld c,a
        ld a,(V_FCB+9)
        rlca
        and 1
        or c
        ld c,a
        ld a,(V_FCB+10)
        rlca
        and 1
        jr z,bat_set
        ld a,4
bat_set:
        or c
        ld (hl),a
        ld a,1
        ld (FS_DIRDIRTY),a
        call FsFlush
        jp B_Nothing

; Search first and next give the folder entries a CP/M disc would have:
; one for each extent of a file (16 KB, or 32 KB on a disc of 256 blocks
; or fewer), with its extent number, record count and blocks. The FCB's
; extent byte selects them as CP/M does: '?' every extent, a number only
; the entry holding that extent (of module 0 unless S2 is '?'). A '?' as
; the drive byte gives every entry of the current drive.
B_First:
        call FcbIn
        ld hl,0
        ld (V_SRCHUIDX),hl
        ld a,(V_PUSER)
        ld (V_SRCHUSR),a
        ld a,(V_FCB)
        sub '?'
        ld (V_SRCHALL),a
        jr nz,bf_one
        ld (V_FCB),a            ; '?': every entry of the current drive,
        ld (V_SRCHUSR),a        ; every user area's from user area 0 on
        ld hl,V_FCB+1
        ld b,14                 ; name, type, EX, S1, S2
bf_all:
        ld (hl),'?'
        inc hl
        djnz bf_all
bf_one:
        ld a,(V_FCB+FCB_EX)
        ld (V_SRCHEX),a
        cp '?'
        ld a,(V_FCB+FCB_S2)
        jr z,bf_module
        xor a                   ; an extent of module 0
bf_module:
        ld (V_SRCHS2),a
        call FcbDrive
        jp c,RetFF
        ld hl,V_NAME
        ld de,V_SRCHPAT
        ld bc,11
        ldir
        ld a,(FS_DRIVE)
        ld (V_SRCHDRV),a
        ld hl,0
        ld (V_SRCHIDX),hl
        ld (V_SRCHENT),hl
B_Next:
        ld a,(V_SRCHDRV)
        cp 2
        jp nc,RetFF
        call FsSelect
        call FsNeed
        call ProgramFolder
        call DpbGeom
        ld a,(V_SRCHUSR)
        call UserFolder
bn_file:
        ld hl,V_SRCHPAT
        ld de,V_NAME
        ld bc,11
        ldir
        ld a,1
        ld (V_WANT),a
        ld hl,(V_SRCHIDX)
        call DirSearch
        jr nc,bn_found
        ld a,(V_SRCHALL)        ; every user area: the next one's folder
        or a
        jr nz,bn_end
        call NextUserArea
        jr nc,bn_file
bn_end:
        ld a,0xFF
        ld (V_SRCHDRV),a        ; (a search next after the end finds nothing)
        jp RetFF
bn_found:
        push hl
        ld de,(V_DIDX)          ; another file: from its first entry
        ld hl,(V_SRCHIDX)
        or a
        sbc hl,de
        jr z,bn_same
        ld (V_SRCHIDX),de
        ld hl,0
        ld (V_SRCHENT),hl
bn_same:
        pop hl
        call FileOpenEntry      ; (for the name, the length and the clusters)
bn_entry:
        ld hl,(V_SRCHENT)       ; the extent of entry V_SRCHENT
        call EntryExtent
        jr nc,bn_match
        ld hl,(V_SRCHIDX)       ; the file has no more: the next file
        inc hl
        ld (V_SRCHIDX),hl
        ld hl,0
        ld (V_SRCHENT),hl
        jr bn_file
bn_match:
        push hl
        ld hl,(V_SRCHENT)
        inc hl
        ld (V_SRCHENT),hl
        pop hl
        ld a,(V_SRCHEX)         ; the extent asked for?
        cp '?'
        jr z,bn_s2
        xor c                   ; (EX XOR the entry's) AND NOT EXM
        and 0x1F
        ld b,a
        ld a,(V_WIDE)
        or a
        ld a,b
        jr nz,bn_exm
        and 0x1E
bn_exm:
        or a
        jr nz,bn_entry
bn_s2:
        ld a,(V_SRCHS2)
        cp '?'
        jr z,bn_give
        xor d
        and 0x7F
        jr nz,bn_entry
bn_give:
        push hl                 ; the entry's first record
        push de                 ; D = S2, E = RC, C = EX
        push bc
        ld hl,V_REC             ; a CP/M directory entry, the rest free
        ld de,V_REC+1
        ld bc,127
        ld (hl),0xE5
        ldir
        call FcbAttrNames
        ld hl,V_FCB+1
        ld de,V_REC+1
        ld bc,11
        ldir
        ld a,(V_SRCHUSR)
        ld (V_REC),a            ; the user area
        xor a
        ld (V_REC+13),a
        pop bc
        pop de
        ld a,c
        ld (V_REC+12),a
        ld a,d
        ld (V_REC+14),a
        ld a,e
        ld (V_REC+15),a
        pop hl
        call EntryBlocks
        ld hl,V_REC
        ld de,(V_DMA)
        ld bc,128
        call UserCopyOut
        jp B_Nothing

; EntryExtent: the extent that folder entry HL (0, 1, ...) of the file in
; V_FCB ends with: C = EX, D = S2, E = RC, HL = its first record; carry
; when the file has no such entry. An empty file has one entry, with no
; records.
EntryExtent:
        ld a,(V_WIDE)           ; first record: entry x 128, or x 256
        or a
        jr nz,ee_first
        add hl,hl
ee_first:
        ld b,7
ee_x128:
        add hl,hl
        djnz ee_x128
        push hl
        call FileRecords        ; HL = the file's records
        pop de                  ; DE = the entry's first
        push de
        ld a,h
        or l
        jr z,ee_empty
        push hl                 ; none from there on?
        or a
        sbc hl,de
        pop bc                  ; BC = the file's records
        jr z,ee_none
        jr c,ee_none
        ld hl,128               ; the entry ends at its size or the file's end
        ld a,(V_WIDE)
        or a
        jr nz,ee_size
        add hl,hl
ee_size:
        add hl,de
        jr c,ee_file            ; (beyond 65535)
        ld a,l
        sub c
        ld a,h
        sbc a,b
        jr c,ee_last
ee_file:
        ld h,b
        ld l,c
ee_last:
        dec hl                  ; the entry's last record
        ld a,l
        and 0x7F
        inc a
        ld e,a                  ; RC
        add hl,hl               ; carry:H = its extent, 0-511
        ld a,h
        rra
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        ld d,a                  ; S2
        ld a,h
        and 0x1F
        ld c,a                  ; EX
        pop hl
        or a
        ret
ee_empty:
        ld a,d
        or e
        jr nz,ee_none
        ld c,a
        ld d,a
        ld e,a
        pop hl
        ret
ee_none:
        pop hl
        scf
        ret

; EntryBlocks: the block numbers of the folder entry that starts at record
; HL of the file in V_FCB, into V_REC+16: the block of each 2 KB of it, 0
; past the file's end.
EntryBlocks:
        ld ix,V_REC+16
        ld b,16
eb_zero:
        ld (ix+0),0
        inc ix
        djnz eb_zero
        ld ix,V_REC+16
        ld a,(V_WIDE)
        or a
        ld b,16
        jr z,eb_next
        ld b,8
eb_next:
        push bc
        push hl
        call FileRecords
        pop de
        push de
        or a
        sbc hl,de
        jr z,eb_end
        jr c,eb_end
        ex de,hl
        xor a
        call FileLocate         ; its cluster: FCB_CUR
        jr c,eb_end
        ld hl,(V_FCB+FCB_CUR)
        call ClusterBlock
        ld (ix+0),l
        inc ix
        ld a,(V_WIDE)
        or a
        jr z,eb_byte
        ld (ix+0),h
        inc ix
eb_byte:
        pop hl
        ld de,16
        add hl,de
        pop bc
        djnz eb_next
        ret
eb_end:
        pop hl
        pop bc
        ret

B_ReadSeq:
        call FcbIn
        call FcbOpened
        ld a,9
        jp c,RetA
        call FcbPos
        push hl
        call FileRead
        pop hl
        ld a,1
        jr c,brs_end
        inc hl
        call FcbSetPos
        call RecToDma
        xor a
brs_end:
        push af
        call FcbOut33
        pop af
        jp RetA

RecToDma:
        ld hl,V_REC
        ld de,(V_DMA)
        ld bc,128
        jp UserCopyOut

B_WriteSeq:
        call FcbIn
        call FcbOpened
        ld a,9
        jp c,RetA
        call WriteAllowed
        jp c,RetFF
        call FcbPos
        push hl
        call DmaToRec
        pop hl
        push hl
        call FileWrite
        pop hl
        call c,DiscFull
        jr c,bws_end
        inc hl
        call FcbSetPos
        call FcbWritten
bws_end:
        push af
        call FcbSetRC
        call FcbOut33
        pop af
        jp RetA

; FcbWritten: the FCB's write flag (bit 7 of S2) cleared: the file was
; written through it. A = 0.
FcbWritten:
        ld hl,V_FCB+FCB_S2
        res 7,(hl)
        xor a
        ret

; DiscFull: a record that found no room: said on the console; A = 2 (the
; end of the disc's room) and carry.
DiscFull:
        ld hl,S_DiscFull
        call PrintDiscMsg
        ld a,2
        scf
        ret

DmaToRec:
        ld hl,(V_DMA)
        ld de,V_REC
        ld bc,128
        jp UserCopyIn

; WriteAllowed: carry (and a message) when the file is read-only; fails
; through FsFail when the disc is.
WriteAllowed:
        call FsCheck
        ld a,(V_FCB+FCB_ATTR)
        rra
        ret nc
        ld hl,S_FileRO
        call PrintDiscMsg
        scf
        ret

; RandRecord: HL = the FCB's random record; carry when it is beyond the
; discs (r2 not 0).
RandRecord:
        ld hl,(V_FCB+FCB_R0)
        ld a,(V_FCB+FCB_R0+2)
        or a
        ret z
        scf
        ret

B_ReadRand:
        call FcbIn
        call FcbOpened
        ld a,9
        jp c,RetA
        call RandRecord
        ld a,6
        jr c,brr_end
        push hl
        call FcbSetPos
        pop hl
        call FileRead
        ld a,1
        jr c,brr_end
        call RecToDma
        xor a
brr_end:
        push af
        call FcbOut36
        pop af
        jp RetA

B_WriteRand:
        call FcbIn
        call FcbOpened
        ld a,9
        jp c,RetA
        call WriteAllowed
        jp c,RetFF
        call RandRecord
        ld a,6
        jr c,bwr_end
        push hl
        call DmaToRec
        pop hl
        push hl
        call FileWrite
        pop hl
        call c,DiscFull
        jr c,bwr_end
        call FcbSetPos
        call FcbWritten
bwr_end:
        push af
        call FcbOut36
        pop af
        jp RetA

B_Size:
        call FcbIn
        call FcbDrive
        jp c,RetFF
        ld a,1
        ld (V_WANT),a
        ld hl,0
        call DirSearch
        jp c,RetFF
        call FileOpenEntry      ; (for the length)
        call FileRecords
        ld (V_FCB+FCB_R0),hl
        xor a
        ld (V_FCB+FCB_R0+2),a
        call FcbIn36Back
        jp B_Nothing
; FcbIn36Back: the random record only, back into the program's FCB.
FcbIn36Back:
        ld hl,V_FCB+FCB_R0
        ld de,(V_USERDE)
        ld bc,FCB_R0
        ex de,hl
        add hl,bc
        ex de,hl
        ld bc,3
        jp UserCopyOut

B_SetRand:
        call FcbIn
        call FcbPos
        ld (V_FCB+FCB_R0),hl
        xor a
        ld (V_FCB+FCB_R0+2),a
        call FcbIn36Back
        jp B_Nothing

; The disc parameter block and allocation vector CP/M programs read to
; find the free space: blocks of 2 KB, the root folder's blocks first.
B_Dpb:
        call DpbBuild
        ld hl,V_REC
        ld de,UDpb
        ld bc,15
        call UserCopyOut
        ld hl,UDpb
        ret

B_Alloc:
        call DpbBuild
        ld hl,V_REC+16          ; the vector: every block's bit, 0 = free
        ld de,V_REC+17
        ld bc,111
        ld (hl),0
        ldir
        ld a,(V_DIRBLKS)        ; the folder's blocks are in use
        ld b,a
        ld de,0
ba_dir:
        call AlvSet
        inc de
        djnz ba_dir
        ld hl,2                 ; a block is in use when a cluster of it is
ba_cluster:
        push hl
        call FatGet
        ld a,h
        or l
        pop hl
        jr z,ba_free
        push hl
        call ClusterBlock
        ex de,hl
        call AlvSet
        pop hl
ba_free:
        inc hl
        call ClusterOk
        jr nc,ba_cluster
        ld hl,V_REC+16
        ld de,UAlv
        ld bc,112
        call UserCopyOut
        ld hl,UAlv
        ret
AlvSet:                         ; block DE's bit set (the first 896)
        ld a,d
        cp 896/256
        ret nc
        push de
        push bc
        ld a,e
        and 7
        ld b,a
        srl d
        rr e
        srl d
        rr e
        srl d
        rr e
        ld hl,V_REC+16
        add hl,de
        ld a,0x80
        inc b
as_bit:
        dec b
        jr z,as_set
        rrca
        jr as_bit
as_set:
        or (hl)
        ld (hl),a
        pop bc
        pop de
        ret

; ClusterBlock: HL = the block of cluster HL: the folder's blocks, then
; (cluster - 2) / clusters a block. Preserves BC DE.
ClusterBlock:
        push de
        dec hl
        dec hl
        ld a,(V_CPB)
cb_div:
        rra
        jr c,cb_divided
        srl h
        rr l
        jr cb_div
cb_divided:
        ld a,(V_DIRBLKS)
        ld e,a
        ld d,0
        add hl,de
        pop de
        ret

; DpbGeom: how CP/M programs see the drive in use: V_CPB the clusters a
; block (1, 2 or 4), V_DIRBLKS the blocks of the root folder, HL = DSM
; (the last block) and V_WIDE 1 when DSM is above 255: a folder entry then
; holds eight two-byte block numbers (16 KB, one extent, EXM 0), else
; sixteen one-byte ones (32 KB, two extents, EXM 1).
DpbGeom:
        ld a,(FS_SPCSH)         ; clusters a block: 4, 2, 1
        ld b,a
        ld a,4
dpb_cpb:
        inc b
        dec b
        jr z,dpb_cpbok
        srl a
        jr z,dpb_one
        dec b
        jr dpb_cpb
dpb_one:
        ld a,1
dpb_cpbok:
        ld (V_CPB),a
        ld hl,(FS_ROOTENTS)     ; folder blocks: entries / 64, rounded up
        ld de,63
        add hl,de
        ld b,6
dpb_dir:
        srl h
        rr l
        djnz dpb_dir
        ld a,l
        ld (V_DIRBLKS),a
        ld hl,(FS_CLUSTERS)     ; DSM: folder blocks + clusters / clusters
        inc hl                  ; a block - 1 (ClusterBlock of the last
        call ClusterBlock       ; cluster, clusters + 1)
        ld a,h
        or a
        ld a,0
        jr z,dpb_narrow
        inc a
dpb_narrow:
        ld (V_WIDE),a
        ret

; DpbBuild: the current drive's parameter block in V_REC.
DpbBuild:
        ld a,(V_CDRIVE)
        call FsSelect
        call FsNeed
        call DpbGeom
        ex de,hl                ; DE = DSM
        ld hl,V_REC
        ld a,(FS_SPT)           ; records a track
        add a,a
        add a,a
        ld (hl),a
        inc hl
        ld (hl),0
        inc hl
        ld (hl),4               ; BSH, BLM: 2 KB
        inc hl
        ld (hl),15
        inc hl
        ld a,(V_WIDE)           ; EXM: 1 below 256 blocks
        xor 1
        ld (hl),a
        inc hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ex de,hl
        ld hl,(FS_ROOTENTS)     ; DRM
        dec hl
        ex de,hl
        ld (hl),e
        inc hl
        ld (hl),d
        inc hl
        ld a,(V_DIRBLKS)        ; AL0, AL1: a bit for each folder block
        ld b,a
        ld de,0
dpb_al:
        scf
        rr d
        rr e
        djnz dpb_al
        ld (hl),d
        inc hl
        ld (hl),e
        inc hl
        xor a
        ld b,4                  ; CKS (fixed), OFF
dpb_zero:
        ld (hl),a
        inc hl
        djnz dpb_zero
        ret
