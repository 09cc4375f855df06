Attribute VB_Name = "modGeral"
'==========================================================================
' Módulo     : modGeral
' Descrição  : declarações globais, inicialização e rotinas de apoio
' Autor      : Equipe de Sistemas - Distribuidora São João
'==========================================================================
Option Explicit

' Conexão única com o banco de dados, aberta em Sub Main
Public g_oConexao As ADODB.Connection
Public g_sUsuario As String
Global g_lCodEmpresa As Long
Public g_sUltimoErro As String

Public Const TITULO_SISTEMA As String = "Vendas - Distribuidora São João"
Public Const MAX_ITENS As Integer = 50
Public Const VERSAO_LAYOUT As Integer = 3
Global Const PERC_DESCONTO_MAXIMO As Double = 0.15

' Parcelas do pedido em edição; o limite é a constante abaixo
Public Const QTD_MAX_PARCELAS As Integer = 12
Public g_aParcelas(1 To QTD_MAX_PARCELAS) As Currency

Private Declare Function GetTickCount Lib "kernel32" () As Long
Private Declare Function GetUserName Lib "advapi32.dll" Alias "GetUserNameA" _
    (ByVal lpBuffer As String, nSize As Long) As Long

Private m_lInicio As Long

Sub Main()
    qvPUSH "modGeral", "Main", 0
    On Error GoTo TrataErro

    m_lInicio = GetTickCount()
    g_sUsuario = fUsuarioWindows()
    g_lCodEmpresa = 1

    Set g_oConexao = New ADODB.Connection
    g_oConexao.ConnectionString = "Provider=SQLOLEDB;Data Source=SERVIDOR;" & _
                                  "Initial Catalog=Vendas;Integrated Security=SSPI"
    g_oConexao.Open

    frmPrincipal.Show

Saida:
    qvPOP "modGeral", "Main", ""
    Exit Sub
TrataErro:
    pTratarErro "modGeral", "Main", Err.Number, Err.Description
    Resume Saida
End Sub

'--------------------------------------------------------------------------
' Rotina   : fUsuarioWindows
' Objetivo : nome do usuário conectado ao Windows
'--------------------------------------------------------------------------
Public Function fUsuarioWindows() As String
    Dim sBuffer As String
    Dim lTamanho As Long

    qvPUSH "modGeral", "fUsuarioWindows", 0
    sBuffer = Space$(255)
    lTamanho = Len(sBuffer)
    If GetUserName(sBuffer, lTamanho) <> 0 Then
        fUsuarioWindows = Left$(sBuffer, lTamanho - 1)
    Else
        fUsuarioWindows = "desconhecido"
    End If
    qvPOP "modGeral", "fUsuarioWindows", ""
End Function

Public Sub pTratarErro(ByVal sModulo As String, ByVal sRotina As String, _
                       ByVal lNumero As Long, ByVal sDescricao As String)
    MsgBox "Erro " & lNumero & " em " & sModulo & "." & sRotina & ":" & vbCrLf & _
           sDescricao, vbExclamation, TITULO_SISTEMA
End Sub

Public Function fFormatarValor(ByVal curValor As Currency) As String
    Dim sTemp As String
    Const CASAS As Integer = 2

    qvPUSH "modGeral", "fFormatarValor", 0
    fFormatarValor = "R$ " & Format$(Round(curValor, CASAS), "#,##0.00")
    qvPOP "modGeral", "fFormatarValor", ""
End Function

' Tempo desde a abertura do sistema, em milissegundos
Public Function fTempoDecorrido() As Long
    fTempoDecorrido = GetTickCount() - m_lInicio
End Function
