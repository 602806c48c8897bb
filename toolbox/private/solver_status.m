function info = solver_status(info, caller, status, detail)
  % INFO = SOLVER_STATUS(INFO, CALLER, STATUS, DETAIL): the end of a solve,
  % the same for every solver of the toolbox.  Sets info.status, info.converged
  % and info.message (the status's sentence, then DETAIL), and raises a
  % warning with the status's identifier for every end that is not
  % 'converged':
  %   converged    chain:converged    the final target is reached and the
  %                                    KKT conditions hold to the tolerance
  %   saddle       chain:saddle       the final target is reached at a KKT
  %                                    point with directions of negative
  %                                    curvature that no escape could leave:
  %                                    not a minimum (DETAIL counts them)
  %   stalled      chain:stalled      no step lowers the merit (or |c|) and
  %                                    the KKT residual is above tolerance
  %   stepLimit    chain:stepLimit    the step budget ran out first
  %   unreachable  chain:unreachable  the target lies beyond the chain's reach
  %   noFreedom    chain:noFreedom    the hard constraints fix every coordinate
  %                                    (N = 1 or 2), so the tip cannot move
  %   nonFinite    chain:nonFinite    an energy, gradient or step came out NaN
  %                                    or Inf
  sentences = struct('converged', 'converged', ...
                     'saddle', 'a saddle point, not a minimum', ...
                     'stalled', 'stalled: no step makes progress any more', ...
                     'stepLimit', 'stopped at the step limit', ...
                     'unreachable', 'the target is out of reach', ...
                     'noFreedom', 'no freedom left: the hard constraints fix every coordinate', ...
                     'nonFinite', 'stopped at non-finite data');
  if (~isfield(sentences, status))
    error('solver_status: unknown status ''%s''', status);
  end
  info.status = status;
  info.converged = strcmp(status, 'converged');
  info.message = sentences.(status);
  if (nargin > 3 && ~isempty(detail))
    info.message = [info.message, ': ', detail];
  end
  if (~info.converged)
    warning(['chain:', status], '%s: %s', caller, info.message);
  end
end
