VERSION 5.00
Begin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} UserForm1 
   Caption         =   "Cadastro de pedido"
   ClientHeight    =   3015
   ClientLeft      =   120
   ClientTop       =   465
   ClientWidth     =   4560
   OleObjectBlob   =   "UserForm1.frx":0000
   StartUpPosition =   1  'CenterOwner
End
Attribute VB_Name = "UserForm1"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
Option Explicit

Private mConfirmado As Boolean
Private mNaoUsado As String

Public Property Get Confirmado() As Boolean
    Confirmado = mConfirmado
End Property

Private Sub cmdOK_Click()
    On Error GoTo Erro
    If Len(txtCliente.Text) = 0 Then
        MsgBox "Informe o cliente.", vbExclamation
        Exit Sub
    End If
    mConfirmado = True
    Me.Hide
    Exit Sub
Erro:
    MsgBox "Erro " & Err.Number & " na linha " & Erl & ": " & Err.Description
End Sub

Private Sub cmdCancelar_Click()
    Me.Hide
End Sub
