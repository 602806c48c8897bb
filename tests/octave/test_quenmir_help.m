% `help quenmir` prints the help file that sits beside the module, and the
% module, not the help file, is what a call runs.
text = evalc('help quenmir');
for needed = {'QUENMIR', 'bodyCount', 'clampDirections', 'bodyPose', '7 x N', 'world-frame', ...
              'constraintGradient', '42N-9', 'translation x, y, z', 'A, C, B', 'explicit zeros', ...
              'Wrong number of parameters', 'quenmir:badType', 'Example', 'pkg install quenmir-', 'build_quenmir'}
    quenmir_check(~isempty(strfind(text, needed{1})), 'help quenmir lacks "%s"', needed{1});
end
where = which('quenmir');
quenmir_check(numel(where) > 4 && strcmp(where(end-3:end), '.mex'), 'quenmir resolves to %s, not the module', where);

% The help text's example runs as written and gives what it says.
eval(quenmir_help_example(text));
quenmir_check(isequal(size(G), [12 15]) && nnz(G) == 75 && isequal(c(1:3), [0; 0; 0]), ...
              'the help example does not give what it says');

% The same for the Hessian and the step.
needs = {'quenmir_hessian', {'QUENMIR_HESSIAN', 'lambda', 'energyWeight', '6N x 6N', '54N-18', '126N-234', ...
                             'parallel', 'NaN', 'contactWidth 0', 'quenmir:badLength', 'quenmir:argumentCount', 'Example', ...
                             'pkg install quenmir-', 'build_quenmir'}
         'quenmir_step', {'QUENMIR_STEP', 'bodyCount', 'dq', 'Rodrigues', 'quaternion', '3 x N', '7 x N', ...
                          'never modified', 'quenmir:badLength', 'quenmir:argumentCount', 'Example', ...
                          'pkg install quenmir-', 'build_quenmir'}};
for f = 1:size(needs, 1)
    name = needs{f, 1};
    text = evalc(['help ' name]);
    for needed = needs{f, 2}
        quenmir_check(~isempty(strfind(text, needed{1})), 'help %s lacks "%s"', name, needed{1});
    end
    where = which(name);
    quenmir_check(numel(where) > 4 && strcmp(where(end-3:end), '.mex'), '%s resolves to %s, not the module', name, where);
end
eval(quenmir_help_example(evalc('help quenmir_hessian')));
quenmir_check(isequal(size(H), [12 12]) && nnz(H) == 90 && isequal(H, H.'), ...
              'the quenmir_hessian example does not give what it says');
eval(quenmir_help_example(evalc('help quenmir_step')));
quenmir_check(max(abs(a - [0; 1; 0])) < 1e-15 && max(abs(siteA - [0; 2; 1])) < 1e-15 ...
              && max(abs(pose(4:7) - [cos(pi/4); 0; 0; sin(pi/4)])) < 1e-15, ...
              'the quenmir_step example does not give what it says');
disp('PASS test_quenmir_help');
