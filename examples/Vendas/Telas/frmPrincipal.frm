VERSION 5.00
Object = "{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0"; "MSCOMCTL.OCX"
Begin VB.Form frmPrincipal 
   BorderStyle     =   1  'Fixed Single
   Caption         =   "Pedidos de Venda"
   ClientHeight    =   6255
   ClientLeft      =   45
   ClientTop       =   435
   ClientWidth     =   9015
   LinkTopic       =   "Form1"
   MaxButton       =   0   'False
   MinButton       =   0   'False
   ScaleHeight     =   6255
   ScaleWidth      =   9015
   StartUpPosition =   2  'CenterScreen
   Begin VB.Frame fraCliente 
      Caption         =   "Cliente"
      Height          =   1335
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   8775
      Begin VB.TextBox txtCodCliente 
         Height          =   315
         Left            =   1440
         MaxLength       =   8
         TabIndex        =   2
         Top             =   360
         Width           =   1215
      End
      Begin VB.TextBox txtNome 
         Height          =   315
         Left            =   1440
         Locked          =   -1  'True
         TabIndex        =   4
         Top             =   840
         Width           =   7095
      End
      Begin VB.Label lblCodCliente 
         Caption         =   "Código:"
         Height          =   255
         Left            =   240
         TabIndex        =   1
         Top             =   400
         Width           =   1095
      End
      Begin VB.Label lblNome 
         Caption         =   "Razão social:"
         Height          =   255
         Left            =   240
         TabIndex        =   3
         Top             =   880
         Width           =   1095
      End
   End
   Begin MSComctlLib.ListView lvwItens 
      Height          =   3615
      Left            =   120
      TabIndex        =   5
      Top             =   1560
      Width           =   8775
      _ExtentX        =   15478
      _ExtentY        =   6376
      View            =   3
      LabelEdit       =   1
      LabelWrap       =   -1  'True
      HideSelection   =   0   'False
      FullRowSelect   =   -1  'True
      GridLines       =   -1  'True
      _Version        =   393217
      ForeColor       =   -2147483640
      BackColor       =   -2147483643
      BorderStyle     =   1
      Appearance      =   1
      BeginProperty Font {0BE35203-8F91-11CE-9DE3-00AA004BB851} 
         Name            =   "MS Sans Serif"
         Size            =   8.25
         Charset         =   0
         Weight          =   400
         Underline       =   0   'False
         Italic          =   0   'False
         Strikethrough   =   0   'False
      EndProperty
      NumItems        =   3
      BeginProperty ColumnHeader(1) {BDD1F052-858B-11D1-B16A-00C0F0283628} 
         Text            =   "Produto"
         Object.Width           =   2540
      EndProperty
      BeginProperty ColumnHeader(2) {BDD1F052-858B-11D1-B16A-00C0F0283628} 
         SubItemIndex    =   1
         Text            =   "Quantidade"
         Object.Width           =   2540
      EndProperty
      BeginProperty ColumnHeader(3) {BDD1F052-858B-11D1-B16A-00C0F0283628} 
         SubItemIndex    =   2
         Text            =   "Preço unitário"
         Object.Width           =   2540
      EndProperty
   End
   Begin VB.CommandButton cmdGravar 
      Caption         =   "&Gravar"
      Default         =   -1  'True
      Height          =   375
      Left            =   6480
      TabIndex        =   6
      Top             =   5640
      Width           =   1095
   End
   Begin VB.CommandButton cmdSair 
      Cancel          =   -1  'True
      Caption         =   "&Sair"
      Height          =   375
      Left            =   7680
      TabIndex        =   7
      Top             =   5640
      Width           =   1095
   End
   Begin VB.Label lblTotal 
      Alignment       =   1  'Right Justify
      Caption         =   "Total: R$ 0,00"
      Height          =   255
      Left            =   120
      TabIndex        =   8
      Top             =   5280
      Width           =   8775
   End
End
Attribute VB_Name = "frmPrincipal"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
'==========================================================================
' Tela principal: digitação e gravação dos pedidos
'==========================================================================
Option Explicit

Private WithEvents m_oCliente As clsCliente
Attribute m_oCliente.VB_VarHelpID = -1
Private m_lNumPedido As Long
Private m_bCarregado As Boolean

Private Sub Form_Load()
    qvPUSH "frmPrincipal", "Form_Load", 0
    On Error GoTo TrataErro

    Me.Caption = TITULO_SISTEMA & " - " & g_sUsuario
    Set m_oCliente = New clsCliente
    m_lNumPedido = 0
    lblTotal.Caption = "Total: " & fFormatarValor(0)

Saida:
    qvPOP "frmPrincipal", "Form_Load", ""
    Exit Sub
TrataErro:
    pTratarErro "frmPrincipal", "Form_Load", Err.Number, Err.Description
    Resume Saida
End Sub

Private Sub txtCodCliente_KeyPress(KeyAscii As Integer)
    ' Só aceita dígitos e a tecla de retrocesso
    If KeyAscii = vbKeyBack Then Exit Sub
    If KeyAscii < vbKey0 Or KeyAscii > vbKey9 Then KeyAscii = 0
End Sub

Private Sub txtCodCliente_LostFocus()
    qvPUSH "frmPrincipal", "txtCodCliente_LostFocus", 0
    On Error GoTo TrataErro

    If Len(txtCodCliente.Text) > 0 Then
        m_oCliente.pCarregar CLng(txtCodCliente.Text)
        txtNome.Text = m_oCliente.Nome
    End If

Saida:
    qvPOP "frmPrincipal", "txtCodCliente_LostFocus", ""
    Exit Sub
TrataErro:
    txtNome.Text = ""
    MsgBox Err.Description, vbExclamation, "Atenção"
    Resume Saida
End Sub

Private Sub cmdGravar_Click()
    Dim curDesconto As Currency
    Dim iResposta As Integer

    qvPUSH "frmPrincipal", "cmdGravar_Click", 0
    On Error GoTo TrataErro

    iResposta = MsgBox("Confirma a gravação do pedido?", vbQuestion + vbYesNo, TITULO_SISTEMA)
    If iResposta = vbNo Then GoTo Saida

    Screen.MousePointer = vbHourglass
    curDesconto = fCalcularDesconto(fTotalItens(), "V")
    lblTotal.Caption = "Total: " & fFormatarValor(fTotalItens() - curDesconto)

    m_lNumPedido = m_lNumPedido + 1
    pCalcularTotal
    pGravarPedido m_lNumPedido, m_oCliente
    If fFecharPedido(m_lNumPedido) Then
        If MsgBox("Pedido nº " & m_lNumPedido & " gravado. Imprimir agora?", _
                  vbQuestion + vbYesNo, TITULO_SISTEMA) = vbYes Then
            pImprimirPedido m_lNumPedido
        End If
    End If
    Erase g_aParcelas
    lvwItens.ListItems.Clear

Saida:
    Screen.MousePointer = vbDefault
    qvPOP "frmPrincipal", "cmdGravar_Click", ""
    Exit Sub
TrataErro:
    pTratarErro "frmPrincipal", "cmdGravar_Click", Err.Number, Err.Description
    Resume Saida
End Sub

' Soma quantidade x preço de todos os itens da lista
Private Function fTotalItens() As Currency
    Dim oItem As MSComctlLib.ListItem

    qvPUSH "frmPrincipal", "fTotalItens", 0
    For Each oItem In lvwItens.ListItems
        fTotalItens = fTotalItens + CCur(oItem.SubItems(1)) * CCur(oItem.SubItems(2))
    Next oItem
    qvPOP "frmPrincipal", "fTotalItens", ""
End Function

Private Sub cmdSair_Click()
    Unload Me
End Sub

Private Sub m_oCliente_Alterado(ByVal sCampo As String)
    With lblTotal
        .Caption = "Cliente alterado: " & sCampo
        .ForeColor = vbBlue
    End With
End Sub

Private Sub Form_Unload(Cancel As Integer)
    Set m_oCliente = Nothing
End Sub
